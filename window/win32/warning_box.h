// The form's message boxes on MessageBoxW.
#pragma once

#include "form1_state.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge::win32 {

// MessageBoxW with the exclamation icon and OK (style 48), owned by `Owner`: the text, an empty
// line, the detail, their long lines broken by BreakLines in the box's font.
class Win32WarningBox final : public WarningBox {
public:
    HWND Owner = nullptr;
    void Show(const BoxMessage& message) override;
};

} // namespace jvtmerge::win32
