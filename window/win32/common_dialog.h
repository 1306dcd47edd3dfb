// The Open dialog behind the form's CommonDialog properties, on GetOpenFileNameW.
#pragma once

#include "form1_state.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge::win32 {

// The dialog is owned by `Owner`, and starts in the folder of the file chosen last.
class Win32CommonDialog final : public CommonDialog {
public:
    HWND Owner = nullptr;
    bool ShowOpen() override;
};

} // namespace jvtmerge::win32
