// The push buttons and the group box.
#include "buttons.h"

#include "subclass.h"

#include <commctrl.h>

#include <string>

namespace jvtmerge::win32 {

namespace {

// Only the border and the caption are painted, so that the check boxes over the group stay as
// they are.
LRESULT CALLBACK GroupProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(group, &paint);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(group, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        RECT border{};
        GetClientRect(group, &border);
        // The top edge drops to the middle of the caption's height, so that the line runs through
        // the text: a tmHeight of 16 gives 16 / 2 - 1 = 7.
        border.top += metrics.tmHeight / 2 - 1;
        DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);

        const int length = GetWindowTextLengthW(group);
        // One character more for the null that GetWindowTextW writes; the resize below drops it
        // again.
        std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(group, caption.data(), length + 1);
        caption.resize(static_cast<std::size_t>(length));
        SIZE extent{};
        GetTextExtentPoint32W(dc, caption.c_str(), length, &extent);
        // The caption stands in a gap of the border line, a few pixels in from its corner.
        const int left = MulDiv(8, metrics.tmAveCharWidth, 6);
        // Filled after DrawEdge and before TextOutW, so that it wipes out the line but not the
        // text. With a tmAveCharWidth of 6, left is 8 and the gap starts at 6.
        RECT gap{left - 2, 0, left + extent.cx + 2, metrics.tmHeight};
        FillRect(dc, &gap, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(group) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        TextOutW(dc, left, 0, caption.c_str(), length);
        SelectObject(dc, old);
        EndPaint(group, &paint);
        return 0;
    }
    default:
        break;
    }
    return PassOn(GroupProc, group, message, wParam, lParam);
}

// IsDialogMessageW in the form's message loop would keep Enter for itself, so the key is claimed
// in WM_GETDLGCODE first and only then arrives here as WM_KEYDOWN.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE:
        // lParam is null when the question is about no particular message. Only Enter is claimed,
        // so Tab and the arrows still move the focus.
        if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN) {
            return DLGC_WANTALLKEYS | DefSubclassProc(button, message, wParam, lParam);
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            // The button then sends its parent BN_CLICKED, as after a mouse click.
            SendMessageW(button, BM_CLICK, 0, 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return PassOn(ButtonProc, button, message, wParam, lParam);
}

} // namespace

void PressOnEnter(HWND button) {
    SetWindowSubclass(button, ButtonProc, 0, 0);
}

void GreyCaptionWhileDisabled(HWND group) {
    SetWindowSubclass(group, GroupProc, 0, 0);
}

} // namespace jvtmerge::win32
