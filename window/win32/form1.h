// Form1 on the Win32 API: the program's one window and its message loop.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge::win32 {

// Creates Form1, shows it and runs the program's message loop until the form is closed; returns
// the exit status. Returns ExitNotWritten at once when the window cannot be created.
int RunForm1(HINSTANCE instance, int showCommand);

} // namespace jvtmerge::win32
