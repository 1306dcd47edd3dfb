// Form1 on the Win32 API: the form's controls at the system's DPI, drawing the shared Form1State
// state and forwarding the events to it; GetOpenFileNameW and MessageBoxW behind the dialog and
// the box.
#pragma once

#include "form1_ids.h"
#include "form1_state.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge::win32 {

// The Open dialog as GetOpenFileNameW, owned by `owner`.
class Win32CommonDialog final : public CommonDialog {
public:
    HWND Owner = nullptr;
    bool ShowOpen() override;
};

// MessageBoxW with the exclamation icon and OK (style 48): the text, an empty line, the detail.
class Win32WarningBox final : public WarningBox {
public:
    HWND Owner = nullptr;
    void Show(const BoxMessage& message) override;
};

// Creates Form1, shows it and runs the program's message loop until the form is closed; returns
// the exit status. Returns ExitNotWritten at once when the window cannot be created.
int RunForm1(HINSTANCE instance, int showCommand);

} // namespace jvtmerge::win32
