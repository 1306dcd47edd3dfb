// What the form's subclassed controls share: each takes some messages before its window class
// does (SetWindowSubclass), and passes the rest on.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>

namespace jvtmerge::win32 {

// Passes `message` on from the subclass procedure `proc` (installed with id 0) to the control's
// class, and removes the subclass when the control goes.
inline LRESULT PassOn(SUBCLASSPROC proc, HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, proc, 0);
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

} // namespace jvtmerge::win32
