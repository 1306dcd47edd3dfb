// A stand-in for jvtmerge.exe whose memory runs out: it prepares for emergencies as jvtmerge.exe
// does, with the same report, and merges the up-side file it is given through the window's
// logic; the format warning that file must raise asks for more memory than there is. The window
// test then finds the box; without a display there is none, and the program still ends with the
// status of a merge that wrote nothing.
//
// Usage: win32_out_of_memory_program UP_SIDE_FILE
#include "form1_state.h"
#include "out_of_memory_box.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <new>
#include <string>

namespace {

class NoDialog final : public jvtmerge::CommonDialog {
public:
    bool ShowOpen() override { return false; }
};

// A size no allocation can have, read through a volatile so that the request is made.
volatile std::size_t Impossible = SIZE_MAX / 2;
void* volatile Kept = nullptr;

class StarvingWarningBox final : public jvtmerge::WarningBox {
public:
    void Show(const jvtmerge::BoxMessage&) override { Kept = ::operator new(Impossible); }
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    jvtmerge::PrepareForEmergencies(jvtmerge::win32::ShowOutOfMemoryBox);
    if (__argc < 2) {
        return 2;
    }
    const std::wstring path = __wargv[1];
    const std::u16string upSide(path.begin(), path.end());
    NoDialog dialog;
    StarvingWarningBox box;
    jvtmerge::Form1State state(dialog, box);
    state.TakeFile(jvtmerge::Side::Up, upSide, jvtmerge::FileNameOf(upSide));
    state.Merge();
    // Reached only when the memory did not run out.
    return 0;
}
