// Text between the shared state and the Win32 controls: the state's UTF-16 as the API's wide
// characters and back, and how a control's font draws it.
#pragma once

#include "form1_state.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <string_view>

namespace jvtmerge::win32 {

// wchar_t is UTF-16 on Windows: the same code units.
inline std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string Utf16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// How wide `control`'s font draws a text, in pixels.
TextWidth WidthIn(HWND control);

// The height of a line of `control`'s font, in pixels.
int LineHeight(HWND control);

} // namespace jvtmerge::win32
