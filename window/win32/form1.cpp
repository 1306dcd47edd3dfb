// Form1 on the Win32 API: its controls laid out from the form's twips at the window's DPI (and
// again when it moves to a screen of another DPI), their events forwarded to the shared state,
// and that state drawn back into the boxes, the tool tips and the status bar.
#include "form1.h"

#include "form1_table.h"

#include <commctrl.h>
#include <commdlg.h>
#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace jvtmerge::win32 {

namespace {

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string Utf16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

constexpr COLORREF BoxBackground =
    RGB(TextBoxBackground.Red, TextBoxBackground.Green, TextBoxBackground.Blue);
constexpr int TwipsPerInch = 1440;
constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The form's controls by their ids, in the order the form lists them.
struct ControlRow {
    ControlId Id;
    const FormControl& Control;
};

constexpr ControlRow FormControls[] = {
    {ControlId::Label1, form1::Label1},     {ControlId::Text1, form1::Text1},
    {ControlId::Command1, form1::Command1}, {ControlId::Label2, form1::Label2},
    {ControlId::Text2, form1::Text2},       {ControlId::Command2, form1::Command2},
    {ControlId::Frame1, form1::Frame1},     {ControlId::Check1, form1::Check1},
    {ControlId::Check2, form1::Check2},     {ControlId::Check3, form1::Check3},
    {ControlId::Command3, form1::Command3}, {ControlId::Command4, form1::Command4},
};

// A control's window class and styles, from its kind and how it starts.
struct WindowClass {
    const wchar_t* Name;
    DWORD Style;
};

WindowClass WindowClassOf(const FormControl& control) {
    WindowClass windowClass{WC_BUTTONW, 0};
    switch (control.Kind) {
    case ControlKind::Label:
        windowClass = {WC_STATICW, SS_LEFT | SS_NOPREFIX};
        break;
    case ControlKind::TextBox:
        windowClass = {WC_EDITW, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER};
        break;
    case ControlKind::Button:
        windowClass = {WC_BUTTONW, BS_PUSHBUTTON};
        break;
    case ControlKind::Frame:
        windowClass = {WC_BUTTONW, BS_GROUPBOX};
        break;
    case ControlKind::CheckBox:
        windowClass = {WC_BUTTONW, BS_AUTOCHECKBOX};
        break;
    }
    if (TakesFocus(control.Kind)) {
        windowClass.Style |= WS_TABSTOP;
    }
    if (control.Start == StartsAs::Disabled) {
        windowClass.Style |= WS_DISABLED;
    }
    return windowClass;
}

// The order to create the controls in, which is the z-order: the tab order of the form for the
// controls that take the focus, each label just before its box so that a screen reader names the
// box after it, and so the frame last, under its check boxes.
std::vector<std::size_t> CreationOrder() {
    const auto rowOf = [](const FormControl* control) {
        std::size_t i = 0;
        while (&FormControls[i].Control != control) {
            ++i;
        }
        return i;
    };
    const auto isALabel = [](const FormControl* control) {
        return std::any_of(form1::Controls.begin(), form1::Controls.end(),
                           [control](const FormControl* box) { return box->Label == control; });
    };
    std::vector<std::size_t> order;
    for (const FormControl* control : form1::TabOrder) {
        if (control->Label != nullptr) {
            order.push_back(rowOf(control->Label));
        }
        if (!isALabel(control)) {
            order.push_back(rowOf(control));
        }
    }
    return order;
}

struct Form {
    HWND Window = nullptr;
    HWND Controls[std::size(FormControls)] = {};
    HWND StatusLine = nullptr;
    HWND ToolTips = nullptr;
    // The control that had the focus last, given it back whenever the form is activated again.
    HWND Focused = nullptr;
    HFONT Font = nullptr;
    HBRUSH BoxBrush = nullptr;
    Win32CommonDialog Dialog;
    Win32WarningBox Box;
    Form1State State{Dialog, Box};

    HWND Control(ControlId id) const {
        for (std::size_t i = 0; i < std::size(FormControls); ++i) {
            if (FormControls[i].Id == id) {
                return Controls[i];
            }
        }
        return nullptr;
    }
};

int Scale(int twips, UINT dpi) {
    return MulDiv(twips, static_cast<int>(dpi), TwipsPerInch);
}

// The system's message font at `dpi`: on a Japanese Windows its Japanese UI font.
HFONT MessageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

int TextWidth(HWND control, std::u16string_view text) {
    const HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring wide = Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

int LineHeight(HWND control) {
    const HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

void SetToolTip(const Form& form, HWND control, const std::wstring& text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form.Window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(form.ToolTips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void AddToolTip(const Form& form, HWND control) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form.Window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(form.ToolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Frame1's tool tip, a tool of the form's own over the group's rectangle: a disabled group box
// and its disabled boxes get no mouse messages, which go to the form instead.
TOOLINFOW Frame1Tool(const Form& form) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form.Window;
    tool.uId = static_cast<UINT_PTR>(ControlId::Frame1);
    const HWND frame = form.Control(ControlId::Frame1);
    GetWindowRect(frame, &tool.rect);
    MapWindowPoints(nullptr, form.Window, reinterpret_cast<POINT*>(&tool.rect), 2);
    return tool;
}

// Redraws the boxes and the status line from the state, after every event that changes it.
void ShowState(const Form& form) {
    const std::pair<ControlId, Side> boxes[] = {{ControlId::Text1, Side::Up},
                                                {ControlId::Text2, Side::Down}};
    for (const auto& [id, side] : boxes) {
        const HWND box = form.Control(id);
        RECT client{};
        GetClientRect(box, &client);
        const LRESULT margins = SendMessageW(box, EM_GETMARGINS, 0, 0);
        const int room = client.right - LOWORD(margins) - HIWORD(margins) - 2;
        const std::u16string shown = form.State.ShownBoxText(
            side, room, [box](std::u16string_view text) { return TextWidth(box, text); });
        SetWindowTextW(box, Wide(shown).c_str());
        SetToolTip(form, box, Wide(form.State.BoxToolTip(side)));
    }

    const StatusText& status = form.State.Status();
    RECT client{};
    GetClientRect(form.StatusLine, &client);
    const StatusLines lines = status.Shown(client.right - 4, [&form](std::u16string_view text) {
        return TextWidth(form.StatusLine, text);
    });
    std::u16string line = lines.First;
    if (!lines.Second.empty()) {
        line += u"\r\n" + lines.Second;
    }
    SetWindowTextW(form.StatusLine, Wide(line).c_str());
    SetToolTip(form, form.StatusLine, Wide(status.ToolTip));
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, form.StatusLine, OBJID_CLIENT, CHILDID_SELF);
}

// Places every control, sizes the form around them and sets the font, for `dpi`.
void LayOut(Form& form, UINT dpi, const RECT* suggested) {
    const HFONT font = MessageFont(dpi);
    for (std::size_t i = 0; i < std::size(FormControls); ++i) {
        const ControlRow& row = FormControls[i];
        const FormPlace& twips = row.Control.Twips;
        const FormControl* const parent = row.Control.Parent;
        const int left = parent != nullptr ? parent->Twips.Left + twips.Left : twips.Left;
        const int top = parent != nullptr ? parent->Twips.Top + twips.Top : twips.Top;
        // Each edge is placed from the twips, so that neighbours meet as the form has them.
        const int x = Scale(left, dpi);
        const int y = Scale(top, dpi);
        SetWindowPos(form.Controls[i], nullptr, x, y, Scale(left + twips.Width, dpi) - x,
                     Scale(top + twips.Height, dpi) - y, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(form.Controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SendMessageW(form.StatusLine, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(form.ToolTips, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    TOOLINFOW frameTool = Frame1Tool(form);
    SendMessageW(form.ToolTips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&frameTool));
    if (form.Font != nullptr) {
        DeleteObject(form.Font);
    }
    form.Font = font;

    // Two lines of the font under the form's client area, with the panel's edge around them.
    const int width = Scale(form1::Client.Width, dpi);
    const int height = Scale(form1::Client.Height, dpi);
    const int statusHeight =
        2 * LineHeight(form.StatusLine) + 2 * GetSystemMetricsForDpi(SM_CYEDGE, dpi) + 2;
    SetWindowPos(form.StatusLine, nullptr, 0, height, width, statusHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT frame{0, 0, width, height + statusHeight};
    AdjustWindowRectExForDpi(&frame, FormStyle, FALSE, 0, dpi);
    const int x = suggested != nullptr ? suggested->left : Scale(form1::Client.Left, dpi);
    const int y = suggested != nullptr ? suggested->top : Scale(form1::Client.Top, dpi);
    SetWindowPos(form.Window, nullptr, x, y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The icons at this DPI's sizes, for the title bar and for the task switcher.
    for (const auto& [kind, metric] :
         {std::pair{ICON_SMALL, SM_CXSMICON}, std::pair{ICON_BIG, SM_CXICON}}) {
        const int size = GetSystemMetricsForDpi(metric, dpi);
        const HICON icon =
            static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                          IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (icon != nullptr) {
            const auto old = reinterpret_cast<HICON>(SendMessageW(form.Window, WM_SETICON,
                                                                  static_cast<WPARAM>(kind),
                                                                  reinterpret_cast<LPARAM>(icon)));
            if (old != nullptr) {
                DestroyIcon(old);
            }
        }
    }
    InvalidateRect(form.Window, nullptr, TRUE);
    ShowState(form);
}

Form* FormOf(HWND window) {
    return reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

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

// Text1 and Text2: double click, Delete, a dropped file, and the arrow pointer.
LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                         DWORD_PTR data) {
    Form& form = *reinterpret_cast<Form*>(data);
    const Side side = box == form.Control(ControlId::Text1) ? Side::Up : Side::Down;
    switch (message) {
    case WM_LBUTTONDBLCLK:
        form.State.SelectFile(side);
        ShowState(form);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DELETE) {
            form.State.DeleteKey(side);
            ShowState(form);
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
            const std::u16string fileName = Utf16(path);
            form.State.TakeFile(side, fileName, FileNameOf(fileName));
            ShowState(form);
        }
        DragFinish(drop);
        return 0;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(box, BoxProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

// Every control that takes the focus: the form remembers it as the one to give the focus back to.
LRESULT CALLBACK FocusProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
    switch (message) {
    case WM_SETFOCUS:
        reinterpret_cast<Form*>(data)->Focused = control;
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, FocusProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

// Frame1, drawn as a group box is, but with its caption in the grey of disabled text while it is
// disabled, as its check boxes draw theirs: the group box itself draws it black. Only the border
// and the caption are painted, so that the check boxes over the group stay as they are.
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
        border.top += metrics.tmHeight / 2 - 1;
        DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);

        const int length = GetWindowTextLengthW(group);
        std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(group, caption.data(), length + 1);
        caption.resize(static_cast<std::size_t>(length));
        SIZE extent{};
        GetTextExtentPoint32W(dc, caption.c_str(), length, &extent);
        // The caption stands in a gap of the border line, a few pixels in from its corner.
        const int left = MulDiv(8, metrics.tmAveCharWidth, 6);
        RECT gap{left - 2, 0, left + extent.cx + 2, metrics.tmHeight};
        FillRect(dc, &gap, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(group) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        TextOutW(dc, left, 0, caption.c_str(), length);
        SelectObject(dc, old);
        EndPaint(group, &paint);
        return 0;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(group, GroupProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(group, message, wParam, lParam);
}

// The push buttons: Enter and Return press a focused button as Space does.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE:
        if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN) {
            return DLGC_WANTALLKEYS | DefSubclassProc(button, message, wParam, lParam);
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            SendMessageW(button, BM_CLICK, 0, 0);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(button, ButtonProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

// Names and descriptions for a screen reader where the captions do not tell the controls apart.
void Annotate(const Form& form) {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
        return;
    }
    const struct {
        ControlId Id;
        MSAAPROPID Property;
        std::u16string_view Text;
    } annotations[] = {
        {ControlId::Text1, PROPID_ACC_NAME, Text1AccessibleName},
        {ControlId::Text2, PROPID_ACC_NAME, Text2AccessibleName},
        {ControlId::Command1, PROPID_ACC_DESCRIPTION, Command1Description},
        {ControlId::Command2, PROPID_ACC_DESCRIPTION, Command2Description},
    };
    for (const auto& annotation : annotations) {
        std::wstring text = Wide(annotation.Text);
        services->SetHwndPropStr(form.Control(annotation.Id), static_cast<DWORD>(OBJID_CLIENT),
                                 CHILDID_SELF, annotation.Property, text.data());
    }
    std::wstring name = Wide(StatusLineAccessibleName);
    services->SetHwndPropStr(form.StatusLine, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                             PROPID_ACC_NAME, name.data());
    VARIANT role;
    VariantInit(&role);
    role.vt = VT_I4;
    role.lVal = ROLE_SYSTEM_STATUSBAR;
    services->SetHwndProp(form.StatusLine, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                          PROPID_ACC_ROLE, role);
    services->Release();
}

void CreateControls(Form& form, HINSTANCE instance) {
    for (const std::size_t i : CreationOrder()) {
        const ControlRow& row = FormControls[i];
        const WindowClass windowClass = WindowClassOf(row.Control);
        form.Controls[i] = CreateWindowExW(
            0, windowClass.Name, Wide(row.Control.Caption).c_str(),
            WS_CHILD | WS_VISIBLE | windowClass.Style, 0, 0, 0, 0, form.Window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.Id)), instance, nullptr);
    }
    // A sunken two-line panel across the form's width below it, which a screen reader is told
    // is the window's status bar.
    form.StatusLine = CreateWindowExW(
        WS_EX_STATICEDGE, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0,
        0, form.Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId::StatusLine)),
        instance, nullptr);
    form.ToolTips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, form.Window, nullptr, instance, nullptr);
    // Long paths in one tip, broken only where they hold line ends.
    SendMessageW(form.ToolTips, TTM_SETMAXTIPWIDTH, 0, 800);

    for (const ControlId id : {ControlId::Text1, ControlId::Text2}) {
        const HWND box = form.Control(id);
        SetWindowSubclass(box, BoxProc, 0, reinterpret_cast<DWORD_PTR>(&form));
        DragAcceptFiles(box, TRUE);
        AddToolTip(form, box);
    }
    for (const ControlId id :
         {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command4}) {
        SetWindowSubclass(form.Control(id), ButtonProc, 0, 0);
    }
    for (std::size_t i = 0; i < std::size(FormControls); ++i) {
        if (TakesFocus(FormControls[i].Control.Kind)) {
            SetWindowSubclass(form.Controls[i], FocusProc, 0, reinterpret_cast<DWORD_PTR>(&form));
        }
    }
    SetWindowSubclass(form.Control(ControlId::Frame1), GroupProc, 0, 0);
    TOOLINFOW frameTool = Frame1Tool(form);
    frameTool.uFlags = TTF_SUBCLASS;
    std::wstring frameTip = Wide(Frame1ToolTip);
    frameTool.lpszText = frameTip.data();
    SendMessageW(form.ToolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&frameTool));
    AddToolTip(form, form.StatusLine);
    AddToolTip(form, form.Control(ControlId::Command1));
    AddToolTip(form, form.Control(ControlId::Command2));
    SetToolTip(form, form.Control(ControlId::Command1), Wide(Command1Description));
    SetToolTip(form, form.Control(ControlId::Command2), Wide(Command2Description));
    Annotate(form);
}

// A click on an ordering box goes to the state, and the boxes are drawn from it again.
void CheckClick(Form& form, ControlId id, OrderingBox box) {
    form.State.CheckClick(box, SendMessageW(form.Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED);
    const OrderingBoxes& ordering = form.State.Ordering();
    const std::pair<ControlId, bool> checks[] = {{ControlId::Check1, ordering.Check1},
                                                 {ControlId::Check2, ordering.Check2},
                                                 {ControlId::Check3, ordering.Check3}};
    for (const auto& [check, checked] : checks) {
        SendMessageW(form.Control(check), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    EnableWindow(form.Control(ControlId::Check3), ordering.Check3Enabled ? TRUE : FALSE);
}

void Command(Form& form, ControlId id) {
    switch (id) {
    case ControlId::Command1:
        form.State.SelectFile(Side::Up);
        break;
    case ControlId::Command2:
        form.State.SelectFile(Side::Down);
        break;
    case ControlId::Command3:
        form.State.Merge();
        break;
    case ControlId::Command4:
        // The program ends at once, with no question asked.
        DestroyWindow(form.Window);
        return;
    case ControlId::Check1:
        CheckClick(form, id, OrderingBox::Check1);
        return;
    case ControlId::Check2:
        CheckClick(form, id, OrderingBox::Check2);
        return;
    case ControlId::Check3:
        CheckClick(form, id, OrderingBox::Check3);
        return;
    default:
        return;
    }
    ShowState(form);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Form* const form = FormOf(window);
    switch (message) {
    case WM_NCCREATE: {
        auto* const created =
            reinterpret_cast<Form*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->Window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        break;
    }
    case WM_COMMAND:
        if (form != nullptr && HIWORD(wParam) == BN_CLICKED && lParam != 0) {
            Command(*form, static_cast<ControlId>(LOWORD(wParam)));
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // The focus goes back to where it was before an Open dialog or a message box took it,
        // or to the first control when that one can no longer take it.
        if (form != nullptr && LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
            const bool usable = form->Focused != nullptr && IsWindowEnabled(form->Focused) &&
                                IsWindowVisible(form->Focused);
            SetFocus(usable ? form->Focused : GetNextDlgTabItem(window, nullptr, FALSE));
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        if (form != nullptr &&
            (reinterpret_cast<HWND>(lParam) == form->Control(ControlId::Text1) ||
             reinterpret_cast<HWND>(lParam) == form->Control(ControlId::Text2))) {
            SetBkColor(reinterpret_cast<HDC>(wParam), BoxBackground);
            return reinterpret_cast<LRESULT>(form->BoxBrush);
        }
        break;
    case WM_DPICHANGED:
        if (form != nullptr) {
            LayOut(*form, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

bool Win32CommonDialog::ShowOpen() {
    // "description|pattern|..." as the dialog takes it: each part ended by a null, and one more.
    std::wstring filter = Wide(Filter);
    for (wchar_t& c : filter) {
        if (c == L'|') {
            c = L'\0';
        }
    }
    filter.append(2, L'\0');
    std::wstring extension = Wide(DefaultExt);
    if (!extension.empty() && extension.front() == L'.') {
        extension.erase(0, 1);
    }
    const std::wstring title = Wide(DialogTitle);
    std::wstring folder;
    if (!FileName.empty()) {
        folder = Wide(FileName.substr(0, FileName.size() - FileNameOf(FileName).size()));
    }
    std::vector<wchar_t> file(32768, L'\0');
    std::vector<wchar_t> fileTitle(MAX_PATH, L'\0');

    OPENFILENAMEW properties{};
    properties.lStructSize = sizeof properties;
    properties.hwndOwner = Owner;
    properties.lpstrFilter = filter.c_str();
    properties.nFilterIndex = 1;
    properties.lpstrFile = file.data();
    properties.nMaxFile = static_cast<DWORD>(file.size());
    properties.lpstrFileTitle = fileTitle.data();
    properties.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
    properties.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    properties.lpstrTitle = title.c_str();
    properties.Flags = static_cast<DWORD>(Flags) | OFN_EXPLORER;
    properties.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    if (!GetOpenFileNameW(&properties)) {
        return false;
    }
    FileName = Utf16(file.data());
    FileTitle =
        fileTitle[0] != L'\0' ? Utf16(fileTitle.data()) : std::u16string(FileNameOf(FileName));
    return true;
}

void Win32WarningBox::Show(const BoxMessage& message) {
    std::u16string text = message.Text;
    if (!message.Detail.empty()) {
        text += u"\n\n" + message.Detail;
    }
    MessageBoxW(Owner, Wide(text).c_str(), Wide(message.Title).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

namespace {

// What RunForm1 takes from the system, given back however it ends.
struct Resources {
    HRESULT Com = E_FAIL;
    HBRUSH BoxBrush = nullptr;
    HFONT Font = nullptr;

    Resources() = default;
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    ~Resources() {
        if (Font != nullptr) {
            DeleteObject(Font);
        }
        if (BoxBrush != nullptr) {
            DeleteObject(BoxBrush);
        }
        if (SUCCEEDED(Com)) {
            CoUninitialize();
        }
    }
};

} // namespace

int RunForm1(HINSTANCE instance, int showCommand) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Resources resources;
    resources.Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = Form1ClassName;
    if (!RegisterClassExW(&windowClass)) {
        return ExitNotWritten;
    }

    Form form;
    resources.BoxBrush = form.BoxBrush = CreateSolidBrush(BoxBackground);
    if (CreateWindowExW(0, Form1ClassName, Wide(FormCaption).c_str(), FormStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                        &form) == nullptr) {
        return ExitNotWritten;
    }
    form.Dialog.Owner = form.Window;
    form.Box.Owner = form.Window;
    CreateControls(form, instance);
    LayOut(form, GetDpiForWindow(form.Window), nullptr);
    ShowWindow(form.Window, showCommand);
    SetFocus(form.Control(ControlId::Command1));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(form.Window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    resources.Font = form.Font;
    return static_cast<int>(message.wParam);
}

} // namespace jvtmerge::win32
