// jvtmerge.exe: shows Form1 and runs until it is closed.
#include "form1.h"
#include "form1_state.h"
#include "out_of_memory_box.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    jvtmerge::PrepareForEmergencies(jvtmerge::win32::ShowOutOfMemoryBox);
    return jvtmerge::win32::RunForm1(instance, showCommand);
}
