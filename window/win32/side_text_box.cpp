// The file name box of one side.
#include "side_text_box.h"

#include "control_text.h"
#include "subclass.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace jvtmerge::win32 {

namespace {

// The path of the file dropped on a box, when the box takes the drop.
bool DroppedFile(HDROP drop, std::wstring& path) {
    const UINT items = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (items == 0) {
        return false;
    }
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    path.assign(length + 1, L'\0');
    DragQueryFileW(drop, 0, path.data(), length + 1);
    path.resize(length);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const DroppedItem first = attributes == INVALID_FILE_ATTRIBUTES     ? DroppedItem::Other
                              : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? DroppedItem::Folder
                                                                        : DroppedItem::File;
    return TakesDrop(items, first);
}

LRESULT CALLBACK SideTextBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
    const SideTextBoxEvents& events = *reinterpret_cast<const SideTextBoxEvents*>(data);
    switch (message) {
    case WM_LBUTTONDBLCLK:
        events.DoubleClicked();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DELETE) {
            events.DeletePressed();
            return 0;
        }
        break;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        std::wstring path;
        if (DroppedFile(drop, path)) {
            events.FileDropped(Utf16(path));
        }
        DragFinish(drop);
        return 0;
    }
    default:
        break;
    }
    return PassOn(SideTextBoxProc, box, message, wParam, lParam);
}

} // namespace

void MakeSideTextBox(HWND box, const SideTextBoxEvents& events) {
    SetWindowSubclass(box, SideTextBoxProc, 0, reinterpret_cast<DWORD_PTR>(&events));
    DragAcceptFiles(box, TRUE);
}

int NameRoom(HWND box) {
    RECT client{};
    GetClientRect(box, &client);
    const LRESULT margins = SendMessageW(box, EM_GETMARGINS, 0, 0);
    return client.right - LOWORD(margins) - HIWORD(margins) - 2;
}

void ShowName(HWND box, std::u16string_view name) {
    SetWindowTextW(box, Wide(name).c_str());
}

LRESULT PaintSideTextBox(HDC dc, HBRUSH brush) {
    SetBkColor(dc, SideTextBoxBackground);
    return reinterpret_cast<LRESULT>(brush);
}

} // namespace jvtmerge::win32
