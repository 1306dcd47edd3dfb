// Warnings as modal message boxes.
#include "warning_box.h"

#include "control_text.h"

#include <algorithm>
#include <string>

namespace jvtmerge::win32 {

namespace {

// `message` with its lines broken as BreakLines breaks them in the font MessageBoxW draws with,
// the system's message font at the owner's DPI, no wider than the box would draw them.
BoxMessage BrokenForTheBox(const BoxMessage& message, HWND owner) {
    const UINT dpi = owner != nullptr ? GetDpiForWindow(owner) : GetDpiForSystem();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        return message;
    }
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    const TextWidth width = [dc](std::u16string_view text) {
        const std::wstring wide = Wide(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    };
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Besides the icon and the margins, within the part of the screen a box takes, and within
    // the 176 dialog units that a message box may give its text before it breaks lines itself.
    const int screenRoom = (monitor.rcWork.right - monitor.rcWork.left) * 3 / 5 -
                           MulDiv(100, static_cast<int>(dpi), 96);
    const std::u16string_view letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const int dialogUnit = (width(letters) / 26 + 1) / 2;
    const BoxMessage broken = message.Shown(
        std::min(BoxLineRoom(screenRoom, width), MulDiv(176, dialogUnit, 4) - 4), width);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return broken;
}

} // namespace

void Win32WarningBox::Show(const BoxMessage& given) {
    const BoxMessage message = BrokenForTheBox(given, Owner);
    std::u16string text = message.Text;
    if (!message.Detail.empty()) {
        text += u"\n\n" + message.Detail;
    }
    MessageBoxW(Owner, Wide(text).c_str(), Wide(message.Title).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace jvtmerge::win32
