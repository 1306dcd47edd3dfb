// The form's tool tips: one tool tip window of the form's, with a tool for each control that
// shows a tip and one over Frame1's area.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string_view>

namespace jvtmerge::win32 {

class ToolTips {
public:
    // The tool tip window of `owner`, which destroys it with itself. Long paths fit in one tip,
    // broken only where they hold line ends.
    void Create(HWND owner, HINSTANCE instance);

    // A tool over `control`, a child of the owner, shown with `text`.
    void Add(HWND control, std::u16string_view text = {});
    void SetText(HWND control, std::u16string_view text) const;

    // A tool of the owner's own over the area that `control` covers, for a disabled control and
    // its disabled children, which get no mouse messages: those go to the owner instead.
    void AddArea(HWND control, std::u16string_view text);
    // After `control` moved.
    void MoveArea(HWND control) const;

    void SetFont(HFONT font) const;

private:
    HWND owner_ = nullptr;
    HWND window_ = nullptr;
};

} // namespace jvtmerge::win32
