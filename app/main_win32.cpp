// jvtmerge.exe: shows Form1 and runs until it is closed.
#include "form1.h"
#include "main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    jvtmerge::PrepareForEmergencies();
    return jvtmerge::win32::RunForm1(instance, showCommand);
}
