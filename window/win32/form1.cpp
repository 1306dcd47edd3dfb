// Form1 on the Win32 API: its controls laid out from the form's twips at the window's DPI (and
// again when it moves to a screen of another DPI), their events forwarded to the shared state,
// and that state drawn back into the boxes, the tool tips and the status bar.
#include "form1.h"

#include "buttons.h"
#include "common_dialog.h"
#include "control_text.h"
#include "form1_ids.h"
#include "form1_state.h"
#include "form1_table.h"
#include "side_text_box.h"
#include "subclass.h"
#include "tool_tips.h"
#include "warning_box.h"

#include <commctrl.h>
#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>

#include <algorithm>
#include <string>
#include <vector>

namespace jvtmerge::win32 {

namespace {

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
    ToolTips Tips;
    // The control that had the focus last, given it back whenever the form is activated again.
    HWND Focused = nullptr;
    HFONT Font = nullptr;
    HBRUSH BoxBrush = nullptr;
    Win32CommonDialog Dialog;
    Win32WarningBox Box;
    Form1State State{Dialog, Box};
    // What Text1 and Text2 report.
    SideTextBoxEvents BoxEvents[2];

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

int StatusLineMarginAt(UINT dpi) {
    return MulDiv(StatusLineMargin, static_cast<int>(dpi), 96);
}

// Redraws the boxes and the status line from the state, after every event that changes it.
void ShowState(const Form& form) {
    const std::pair<ControlId, Side> boxes[] = {{ControlId::Text1, Side::Up},
                                                {ControlId::Text2, Side::Down}};
    for (const auto& [id, side] : boxes) {
        const HWND box = form.Control(id);
        ShowName(box, form.State.ShownBoxText(side, NameRoom(box), WidthIn(box)));
        form.Tips.SetText(box, form.State.BoxToolTip(side));
    }

    const StatusText& status = form.State.Status();
    RECT client{};
    GetClientRect(form.StatusLine, &client);
    const StatusLines lines =
        status.Shown(client.right - 2 * StatusLineMarginAt(GetDpiForWindow(form.Window)),
                     WidthIn(form.StatusLine));
    std::u16string line = lines.First;
    if (!lines.Second.empty()) {
        line += u"\r\n" + lines.Second;
    }
    SetWindowTextW(form.StatusLine, Wide(line).c_str());
    form.Tips.SetText(form.StatusLine, status.ToolTip);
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
    form.Tips.SetFont(font);
    form.Tips.MoveArea(form.Control(ControlId::Frame1));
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

// The status line draws its two lines itself, StatusLineMargin from its edge as the Qt window's
// are; a static control would put them against it.
LRESULT CALLBACK StatusLineProc(HWND line, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(line, &paint);
        RECT client{};
        GetClientRect(line, &client);
        const HWND parent = GetParent(line);
        const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                                 reinterpret_cast<WPARAM>(dc),
                                                                 reinterpret_cast<LPARAM>(line)));
        FillRect(dc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(line, WM_GETFONT, 0, 0)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(line)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(line, text.data(), static_cast<int>(text.size()))));
        const int margin = StatusLineMarginAt(GetDpiForWindow(line));
        // The lines centred in the panel's height, as Qt's label centres them.
        RECT measured{0, 0, client.right - 2 * margin, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
                  DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
        RECT place{margin, (client.bottom - measured.bottom) / 2, client.right - margin,
                   client.bottom};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
                  DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
        SelectObject(dc, old);
        EndPaint(line, &paint);
        return 0;
    }
    if (message == WM_SETTEXT) {
        const LRESULT set = PassOn(StatusLineProc, line, message, wParam, lParam);
        InvalidateRect(line, nullptr, TRUE);
        return set;
    }
    return PassOn(StatusLineProc, line, message, wParam, lParam);
}

// Every control that takes the focus: the form remembers it as the one to give the focus back to.
LRESULT CALLBACK FocusProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
    switch (message) {
    case WM_SETFOCUS:
        reinterpret_cast<Form*>(data)->Focused = control;
        break;
    default:
        break;
    }
    return PassOn(FocusProc, control, message, wParam, lParam);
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

// What a side's box reports goes to the state, and the state is drawn again.
SideTextBoxEvents BoxEvents(Form& form, Side side) {
    return {.DoubleClicked =
                [&form, side] {
                    form.State.SelectFile(side);
                    ShowState(form);
                },
            .DeletePressed =
                [&form, side] {
                    form.State.DeleteKey(side);
                    ShowState(form);
                },
            .FileDropped =
                [&form, side](std::u16string_view fileName) {
                    form.State.TakeFile(side, fileName, FileNameOf(fileName));
                    ShowState(form);
                },
            .DropRefused =
                [&form](std::size_t items, DroppedItem first) {
                    form.State.RefuseDrop(items, first);
                    ShowState(form);
                },
            .RefusedDragLeft =
                [&form] {
                    form.State.DragLeft();
                    ShowState(form);
                }};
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
    SetWindowSubclass(form.StatusLine, StatusLineProc, 0, 0);
    form.Tips.Create(form.Window, instance);

    const std::pair<ControlId, Side> boxes[] = {{ControlId::Text1, Side::Up},
                                                {ControlId::Text2, Side::Down}};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const auto [id, side] = boxes[i];
        form.BoxEvents[i] = BoxEvents(form, side);
        MakeSideTextBox(form.Control(id), form.BoxEvents[i]);
        form.Tips.Add(form.Control(id));
    }
    for (const ControlId id :
         {ControlId::Command1, ControlId::Command2, ControlId::Command3, ControlId::Command4}) {
        PressOnEnter(form.Control(id));
    }
    for (std::size_t i = 0; i < std::size(FormControls); ++i) {
        if (TakesFocus(FormControls[i].Control.Kind)) {
            SetWindowSubclass(form.Controls[i], FocusProc, 0, reinterpret_cast<DWORD_PTR>(&form));
        }
    }
    GreyCaptionWhileDisabled(form.Control(ControlId::Frame1));
    form.Tips.AddArea(form.Control(ControlId::Frame1), Frame1ToolTip);
    form.Tips.Add(form.StatusLine);
    form.Tips.Add(form.Control(ControlId::Command1), Command1Description);
    form.Tips.Add(form.Control(ControlId::Command2), Command2Description);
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
            return PaintSideTextBox(reinterpret_cast<HDC>(wParam), form->BoxBrush);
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
            OleUninitialize();
        }
    }
};

} // namespace

int RunForm1(HINSTANCE instance, int showCommand) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Resources resources;
    // COM in a single-threaded apartment, and OLE for the boxes' drag and drop.
    resources.Com = OleInitialize(nullptr);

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
    resources.BoxBrush = form.BoxBrush = CreateSolidBrush(SideTextBoxBackground);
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
