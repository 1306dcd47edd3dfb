// The form's tool tips, on the common controls' tool tip window.
#include "tool_tips.h"

#include "control_text.h"

#include <commctrl.h>

#include <string>

namespace jvtmerge::win32 {

namespace {

// The tool of `owner`'s own over the area of `control`.
TOOLINFOW AreaTool(HWND owner, HWND control) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner;
    // Owner and uId together identify a tool, so AddArea and MoveArea reach the same one as long
    // as the control keeps its id.
    tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    GetWindowRect(control, &tool.rect);
    // Treats the rectangle as two points and turns them from screen into owner client coordinates,
    // which a tool's area is given in.
    MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&tool.rect), 2);
    return tool;
}

} // namespace

void ToolTips::Create(HWND owner, HINSTANCE instance) {
    owner_ = owner;
    // TTS_NOPREFIX keeps an ampersand in a tip as it is, and TTS_ALWAYSTIP shows tips while the
    // owner is inactive too.
    window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
    // Setting a maximum width is also what makes the window honour line breaks in a tip.
    SendMessageW(window_, TTM_SETMAXTIPWIDTH, 0, 800);
}

void ToolTips::Add(HWND control, std::u16string_view text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // With TTF_IDISHWND the uId is the control's handle and its whole window is the tool, so no
    // rectangle is needed.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!text.empty()) {
        // Works only after the tool is added, since SetText finds it by the same owner and handle.
        SetText(control, text);
    }
}

void ToolTips::SetText(HWND control, std::u16string_view text) const {
    const std::wstring wide = Wide(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(wide.c_str());
    SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ToolTips::AddArea(HWND control, std::u16string_view text) {
    TOOLINFOW tool = AreaTool(owner_, control);
    // Without TTF_IDISHWND the uId is a plain number and the rectangle from AreaTool counts.
    tool.uFlags = TTF_SUBCLASS;
    std::wstring wide = Wide(text);
    tool.lpszText = wide.data();
    SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ToolTips::MoveArea(HWND control) const {
    TOOLINFOW tool = AreaTool(owner_, control);
    SendMessageW(window_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ToolTips::SetFont(HFONT font) const {
    // The window does not take ownership of the font, so the caller must keep it alive while tips
    // use it.
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

} // namespace jvtmerge::win32
