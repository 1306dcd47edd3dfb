// The file name box of one side.
#include "side_text_box.h"

#include "com_object.h"
#include "control_text.h"
#include "subclass.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>

namespace jvtmerge::win32 {

namespace {

// What a drag brings, as the box's rule for a drop sees it.
struct Dragged {
    // Zero items with First at Other is what TakesDrop gets when a drag carries no file list.
    std::size_t Items = 0;
    DroppedItem First = DroppedItem::Other;
    std::wstring Path; // of the first item
};

// Asks the data object for a CF_HDROP file list and looks up only its first entry; the count alone
// tells of further ones.
Dragged WhatIsDragged(IDataObject* data) {
    Dragged dragged;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data == nullptr || FAILED(data->GetData(&format, &medium))) {
        return dragged;
    }
    const auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    if (drop != nullptr) {
        // The index 0xFFFFFFFF makes DragQueryFileW return the number of entries instead of a
        // name.
        dragged.Items = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        if (dragged.Items > 0) {
            const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
            // The length leaves out the terminating null, which the call still writes: for
            // C:\a.txt it is 8, so the buffer takes 9 characters and is then cut back to 8.
            dragged.Path.assign(length + 1, L'\0');
            DragQueryFileW(drop, 0, dragged.Path.data(), length + 1);
            dragged.Path.resize(length);
            const DWORD attributes = GetFileAttributesW(dragged.Path.c_str());
            // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be
            // tested first or an unreadable path would count as a folder.
            dragged.First = attributes == INVALID_FILE_ATTRIBUTES     ? DroppedItem::Other
                            : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? DroppedItem::Folder
                                                                      : DroppedItem::File;
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return dragged;
}

// The box as an OLE drop target: the effect it answers sets the cursor, copying for one file and
// refusing for anything else; the form hears of a refused drag and of its leaving.
class BoxDropTarget final : public ComObject<IDropTarget, IID_IDropTarget> {
public:
    BoxDropTarget(HWND box, const SideTextBoxEvents& events) : box_(box), events_(events) {}
    BoxDropTarget(const BoxDropTarget&) = delete;
    BoxDropTarget& operator=(const BoxDropTarget&) = delete;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        // Only here is the data looked into; DragOver, DragLeave and Drop go by the answer kept in
        // dragged_ and taken_ until the next DragEnter.
        dragged_ = WhatIsDragged(data);
        taken_ = TakesDrop(dragged_.Items, dragged_.First);
        if (!taken_) {
            events_.DropRefused(dragged_.Items, dragged_.First);
        }
        *effect = Effect(*effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = Effect(*effect);
        return S_OK;
    }
    // A refused drop ends with a leave too, over the box: the reason then stays.
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        POINT at{};
        GetCursorPos(&at);
        if (!taken_ && WindowFromPoint(at) != box_) {
            events_.RefusedDragLeft();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        *effect = Effect(*effect);
        if (taken_) {
            events_.FileDropped(Utf16(dragged_.Path));
        }
        return S_OK;
    }

private:
    DWORD Effect(DWORD allowed) const {
        // The answer must be among the effects the source allows: one that allows only a move gets
        // DROPEFFECT_NONE, even for a single file.
        return taken_ && (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

    HWND box_;
    const SideTextBoxEvents& events_;
    Dragged dragged_;
    bool taken_ = false;
};

LRESULT CALLBACK SideTextBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
    const SideTextBoxEvents& events = *reinterpret_cast<const SideTextBoxEvents*>(data);
    switch (message) {
    case WM_LBUTTONDBLCLK:
        // Returning 0 without PassOn keeps the edit control from selecting a word on the double
        // click.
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
        // TRUE ends the handling of the message, so the edit control does not put its I-beam back.
        return TRUE;
    case WM_DESTROY:
        // Must happen while the window still exists; it makes OLE let go of the drop target
        // registered in MakeSideTextBox. The message is still passed on.
        RevokeDragDrop(box);
        break;
    default:
        break;
    }
    return PassOn(SideTextBoxProc, box, message, wParam, lParam);
}

} // namespace

void MakeSideTextBox(HWND box, const SideTextBoxEvents& events) {
    SetWindowSubclass(box, SideTextBoxProc, 0, reinterpret_cast<DWORD_PTR>(&events));
    auto* const target = new BoxDropTarget(box, events);
    RegisterDragDrop(box, target);
    // OLE holds its own reference from RegisterDragDrop until RevokeDragDrop, so the target lives
    // on with the box and must not be used here afterwards.
    target->Release();
}

int NameRoom(HWND box) {
    RECT client{};
    GetClientRect(box, &client);
    const LRESULT margins = SendMessageW(box, EM_GETMARGINS, 0, 0);
    // The low word is the left margin, the high word the right one: a client width of 200 with
    // margins of 3 each leaves 200 - 3 - 3 - 2 = 192.
    return client.right - LOWORD(margins) - HIWORD(margins) - 2;
}

void ShowName(HWND box, std::u16string_view name) {
    SetWindowTextW(box, Wide(name).c_str());
}

LRESULT PaintSideTextBox(HDC dc, HBRUSH brush) {
    // This colours only the background behind the characters; the returned brush fills the rest of
    // the box.
    SetBkColor(dc, SideTextBoxBackground);
    return reinterpret_cast<LRESULT>(brush);
}

} // namespace jvtmerge::win32
