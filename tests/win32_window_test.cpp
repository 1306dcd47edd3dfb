// The Win32 jvtmerge.exe worked from a second program through window messages, as a user would
// work it: its layout, each event of the form, cancel, where the focus goes, the tool tips, the
// warning box, a failure, the merged bytes against files the Linux build wrote, and the end of
// the process. Then jvtmerge-cli.exe started alone and with its output redirected, and the box
// that says memory ran out. Needs a display: under Wine, Xvfb.
//
// Usage: win32_window_test JVTMERGE_EXE JVTMERGE_CLI_EXE FOLDER [SCREENSHOTS]
// FOLDER holds the inputs north.jvt, 北線ソ.jvt, south.jvt, broken.jvt, utf8.jvt (UTF-8, not code
// page 932), long.jvt and badlong.jvt (times past their stations, badlong.jvt's before its format
// error) and the long-named copy of north.jvt, and the Linux build's merges expected-both.jvt,
// expected-up.jvt and expected-broken.jvt. Screenshots of each state go to SCREENSHOTS as BMP
// files when given.
#include "form1_ids.h"
#include "windows_text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using jvtmerge::win32::ControlId;
using jvtmerge::win32::Narrow;

int passes = 0;
int failures = 0;

std::string Utf8(std::wstring_view text) {
    return Narrow(CP_UTF8, 0, text);
}

// As jvtmerge-cli.exe writes a redirected stream when its arguments hold no character that the
// ANSI code page lacks: in that code page when it holds the messages, otherwise in UTF-8, each
// line ended with CR LF.
std::string RedirectedBytes(std::wstring_view text) {
    std::wstring lines;
    for (const wchar_t c : text) {
        if (c == L'\n') {
            lines += L'\r';
        }
        lines += c;
    }
    BOOL lacking = FALSE;
    const std::wstring_view sample = L"上り側ファイルを読み込めません";
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, sample.data(),
                        static_cast<int>(sample.size()), nullptr, 0, nullptr, &lacking);
    return lacking ? Utf8(lines) : Narrow(CP_ACP, WC_NO_BEST_FIT_CHARS, lines);
}

void Check(bool passed, const std::string& what) {
    std::printf("%s: %s\n", passed ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    ++(passed ? passes : failures);
}

void CheckBytes(const std::string& actual, const std::string& expected, const std::string& what) {
    const auto shown = [](const std::string& bytes) {
        std::string text;
        for (const char byte : bytes) {
            const auto c = static_cast<unsigned char>(byte);
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", c);
            text += c >= 0x20 && c < 0x7F ? std::string(1, byte) : "\\x" + std::string(hex);
        }
        return text;
    };
    Check(actual == expected, what + (actual == expected ? ""
                                                         : " (" + shown(actual) + ", expected " +
                                                               shown(expected) + ")"));
}

void CheckEqual(const std::wstring& actual, const std::wstring& expected, const std::string& what) {
    Check(actual == expected,
          what + " (\"" + Utf8(actual) + "\", expected \"" + Utf8(expected) + "\")");
}

bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
        return L"<no answer>";
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(copied);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The visible top-level window of `process` with the given class and title, if there is one.
HWND FindTopLevel(DWORD process, const wchar_t* className, const std::wstring& title) {
    struct Search {
        DWORD Process;
        const wchar_t* ClassName;
        const std::wstring* Title;
        HWND Found;
    } search{process, className, &title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == wanted.Process && IsWindowVisible(window) &&
                ClassOf(window) == wanted.ClassName &&
                (wanted.Title->empty() || TextOf(window) == *wanted.Title)) {
                wanted.Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// A message box's icon and its button (the last, when it has more).
struct BoxParts {
    HWND Icon = nullptr;
    HWND Button = nullptr;
    int Buttons = 0;
};

BoxParts PartsOf(HWND box) {
    BoxParts parts;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_ICON)) {
            parts.Icon = child;
        }
        if (ClassOf(child) == L"Button") {
            parts.Button = child;
            ++parts.Buttons;
        }
    }
    return parts;
}

// The tool tip window that `owner` owns, shown or not.
HWND ToolTipsOf(HWND owner) {
    struct Search {
        HWND Owner;
        HWND Found;
    } search{owner, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            if (GetWindow(window, GW_OWNER) == wanted.Owner &&
                ClassOf(window) == std::wstring(TOOLTIPS_CLASSW)) {
                wanted.Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The text of the tool that `tips`, a tool tip window of `process`, has at the point `at` of
// `window` (client coordinates); "<none>" when no tool covers it. The messages carry pointers,
// so their structures are written into the other process.
std::wstring ToolTipTextAt(HANDLE process, HWND tips, HWND window, POINT at) {
    constexpr std::size_t TextSize = 4096;
    struct Exchange {
        TTHITTESTINFOW Hit;
        TOOLINFOW Tool;
        wchar_t Text[TextSize];
    };
    auto* const remote = static_cast<Exchange*>(VirtualAllocEx(
        process, nullptr, sizeof(Exchange), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote == nullptr) {
        return L"<no memory in the process>";
    }
    auto local = std::make_unique<Exchange>();
    local->Hit.hwnd = window;
    local->Hit.pt = at;
    local->Hit.ti.cbSize = sizeof(TOOLINFOW);
    WriteProcessMemory(process, remote, local.get(), sizeof(Exchange), nullptr);
    DWORD_PTR found = 0;
    SendMessageTimeoutW(tips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&remote->Hit),
                        SMTO_ABORTIFHUNG, 5000, &found);
    std::wstring text = L"<none>";
    if (found) {
        ReadProcessMemory(process, remote, local.get(), sizeof(Exchange), nullptr);
        local->Tool = local->Hit.ti;
        local->Tool.cbSize = sizeof(TOOLINFOW);
        local->Tool.lpszText = remote->Text;
        WriteProcessMemory(process, &remote->Tool, &local->Tool, sizeof(TOOLINFOW), nullptr);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(tips, TTM_GETTEXTW, TextSize, reinterpret_cast<LPARAM>(&remote->Tool),
                            SMTO_ABORTIFHUNG, 5000, &ignored);
        ReadProcessMemory(process, remote->Text, local->Text, sizeof local->Text, nullptr);
        local->Text[TextSize - 1] = L'\0';
        text = local->Text;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

HWND WaitForDialog(DWORD process, const std::wstring& title) {
    HWND dialog = nullptr;
    WaitFor([&] { return (dialog = FindTopLevel(process, L"#32770", title)) != nullptr; });
    return dialog;
}

// A screenshot of the whole screen, window manager and all, as a 24-bit BMP.
void SaveScreen(const std::wstring& folder, const wchar_t* name) {
    if (folder.empty()) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const HDC screen = GetDC(nullptr);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out((folder + L"\\" + name + L".bmp").c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// One control of the form as its table gives it, in twips; the check boxes from Frame1's corner.
struct LayoutRow {
    ControlId Id;
    const wchar_t* Name;
    const wchar_t* ClassName;
    const wchar_t* Caption;
    int Left, Top, Width, Height;
    bool Enabled;
    bool TabStop;
    bool InFrame;
};

constexpr LayoutRow FormLayout[] = {
    {ControlId::Label1, L"Label1", L"Static", L"上り側", 120, 120, 735, 255, true, false, false},
    {ControlId::Text1, L"Text1", L"Edit", L"", 120, 360, 2055, 270, true, true, false},
    {ControlId::Command1, L"Command1", L"Button", L"参照", 2280, 300, 615, 375, true, true, false},
    {ControlId::Label2, L"Label2", L"Static", L"下り側", 120, 720, 735, 255, true, false, false},
    {ControlId::Text2, L"Text2", L"Edit", L"", 120, 960, 2055, 270, true, true, false},
    {ControlId::Command2, L"Command2", L"Button", L"参照", 2280, 900, 615, 375, true, true, false},
    {ControlId::Frame1, L"Frame1", L"Button", L"整列方法", 120, 1320, 1815, 1095, false, false,
     false},
    {ControlId::Check1, L"Check1", L"Button", L"時刻", 120, 240, 1575, 255, false, true, true},
    {ControlId::Check2, L"Check2", L"Button", L"同一列車番号", 120, 480, 1575, 255, false, true,
     true},
    {ControlId::Check3, L"Check3", L"Button", L"列車のマージ", 120, 720, 1575, 255, false, true,
     true},
    {ControlId::Command3, L"Command3", L"Button", L"併合", 2160, 1440, 735, 375, true, true, false},
    {ControlId::Command4, L"Command4", L"Button", L"終了", 2160, 1920, 735, 375, true, true, false},
};

class RunningForm {
public:
    explicit RunningForm(const std::wstring& program) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + program + L"\"";
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_)) {
            return;
        }
        WaitForInputIdle(process_.hProcess, 10000);
        WaitFor([this] {
            return (Window = FindTopLevel(process_.dwProcessId, jvtmerge::win32::Form1ClassName,
                                          L"")) != nullptr;
        });
    }
    ~RunningForm() {
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 99);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    RunningForm(const RunningForm&) = delete;
    RunningForm& operator=(const RunningForm&) = delete;

    HWND Item(ControlId id) const { return GetDlgItem(Window, static_cast<int>(id)); }
    std::wstring Text(ControlId id) const { return TextOf(Item(id)); }
    DWORD ProcessId() const { return process_.dwProcessId; }

    // The form's tool tip at the point `at` of `window`, one of the form's windows.
    std::wstring ToolTipAt(HWND window, POINT at) const {
        return ToolTipTextAt(process_.hProcess, ToolTipsOf(Window), window, at);
    }

    // The control that has the keyboard focus in the form's thread.
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &info);
        return info.hwndFocus;
    }

    // Whether the focus is on `id` within a little while (it comes back once the form is
    // active again), and if not, where it is.
    std::pair<bool, std::string> FocusComesBackTo(ControlId id) const {
        const bool back = WaitFor([&] { return Focus() == Item(id); }, 3000);
        const HWND focus = Focus();
        return {back, focus == nullptr ? std::string("nothing has the focus")
                                       : "the focus is on " + Utf8(ClassOf(focus)) + " " +
                                             std::to_string(GetDlgCtrlID(focus)) + " \"" +
                                             Utf8(TextOf(focus)) + "\""};
    }

    // The process's exit code once it has ended within the time, or -1.
    long ExitCode(int milliseconds) const {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(milliseconds)) !=
            WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<long>(code);
    }

    // Works the Open dialog that `open` brings up: checks its title, then types `path` into its
    // file name box and presses OK, or cancels when `path` is empty. False when no dialog came.
    bool AnswerOpenDialog(const std::function<void()>& open, const std::wstring& title,
                          const std::wstring& path, const std::wstring& screenshots = {},
                          const wchar_t* screenshot = nullptr) {
        open();
        const HWND dialog = WaitForDialog(ProcessId(), title);
        if (dialog == nullptr) {
            Check(false, "the Open dialog \"" + Utf8(title) + "\" appears");
            return false;
        }
        if (screenshot != nullptr) {
            SaveScreen(screenshots, screenshot);
        }
        if (path.empty()) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        } else {
            HWND name = GetDlgItem(dialog, cmb13);
            if (name != nullptr && ClassOf(name) != L"Edit") {
                name = FindWindowExW(name, nullptr, L"Edit", nullptr) != nullptr
                           ? FindWindowExW(name, nullptr, L"Edit", nullptr)
                           : FindWindowExW(FindWindowExW(name, nullptr, nullptr, nullptr), nullptr,
                                           L"Edit", nullptr);
            }
            if (name == nullptr) {
                name = GetDlgItem(dialog, edt1);
            }
            Check(name != nullptr, "the Open dialog has a file name box");
            SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
        const bool closed = WaitFor([dialog] { return !IsWindow(dialog); });
        Check(closed, "the Open dialog closes");
        return closed;
    }

    HWND Window = nullptr;

private:
    PROCESS_INFORMATION process_{};
};

RECT PlaceIn(HWND control, HWND parent) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string Describe(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

void CheckLayout(const RunningForm& form) {
    const UINT dpi = GetDpiForWindow(form.Window);
    const auto scale = [dpi](int twips) { return MulDiv(twips, static_cast<int>(dpi), 1440); };
    std::printf("the form's DPI: %u\n", dpi);

    CheckEqual(TextOf(form.Window), L"データ併合", "the form's caption");
    const LONG style = GetWindowLongW(form.Window, GWL_STYLE);
    Check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX),
          "the form has a caption, a system menu and a minimize button");
    Check(!(style & WS_MAXIMIZEBOX) && !(style & WS_THICKFRAME),
          "the form has no maximize button and a fixed single border");

    RECT client{};
    GetClientRect(form.Window, &client);
    const HWND status = form.Item(ControlId::StatusLine);
    const RECT statusPlace = PlaceIn(status, form.Window);
    Check(client.right == scale(3045),
          "the client area's width is 3045 twips (" + std::to_string(client.right) + " pixels)");
    Check(statusPlace.top == scale(2535) && statusPlace.bottom == client.bottom &&
              statusPlace.left == 0 && statusPlace.right == client.right,
          "the client area is 2535 twips high above the status line, which spans its width "
          "below (" +
              Describe(statusPlace) + ")");
    Check(statusPlace.bottom - statusPlace.top >= 2 * 12, "the status line holds two lines");

    const RECT frame = PlaceIn(form.Item(ControlId::Frame1), form.Window);
    for (const LayoutRow& row : FormLayout) {
        const HWND control = form.Item(row.Id);
        const std::string name = Utf8(row.Name);
        if (control == nullptr) {
            Check(false, name + " exists");
            continue;
        }
        CheckEqual(ClassOf(control), row.ClassName, name + "'s class");
        CheckEqual(TextOf(control), row.Caption, name + "'s caption");
        RECT place = PlaceIn(control, form.Window);
        if (row.InFrame) {
            OffsetRect(&place, -frame.left, -frame.top);
        }
        const RECT expected{scale(row.Left), scale(row.Top), scale(row.Left + row.Width),
                            scale(row.Top + row.Height)};
        Check(EqualRect(&place, &expected),
              name + " at " + Describe(place) + ", expected " + Describe(expected));
        const LONG controlStyle = GetWindowLongW(control, GWL_STYLE);
        Check(IsWindowEnabled(control) == (row.Enabled ? TRUE : FALSE), name + " enabled as given");
        Check(((controlStyle & WS_TABSTOP) != 0) == row.TabStop,
              name + " takes the focus as given");
        if (row.Id == ControlId::Frame1) {
            Check((controlStyle & BS_TYPEMASK) == BS_GROUPBOX, "Frame1 is a group box");
        } else if (row.InFrame) {
            Check((controlStyle & BS_TYPEMASK) == BS_AUTOCHECKBOX &&
                      SendMessageW(control, BM_GETCHECK, 0, 0) == BST_UNCHECKED,
                  name + " is an unchecked check box");
        } else if (row.ClassName == std::wstring(L"Edit")) {
            Check((controlStyle & ES_READONLY) != 0, name + " is read-only");
        }
    }

    // The tab order, as the controls that take the focus follow each other in the z-order.
    std::vector<int> order;
    for (HWND child = GetWindow(form.Window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) {
            order.push_back(GetDlgCtrlID(child));
        }
    }
    const std::vector<int> expectedOrder = {
        int(ControlId::Command1), int(ControlId::Text1),    int(ControlId::Command2),
        int(ControlId::Text2),    int(ControlId::Check1),   int(ControlId::Check2),
        int(ControlId::Check3),   int(ControlId::Command3), int(ControlId::Command4)};
    Check(order == expectedOrder, "the tab order is the form's");

    // The boxes' light grey, read from the screen at the right end of each, clear of any text.
    SetForegroundWindow(form.Window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const ControlId id : {ControlId::Text1, ControlId::Text2}) {
        RECT box{};
        GetWindowRect(form.Item(id), &box);
        const HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, box.right - 5, (box.top + box.bottom) / 2);
        ReleaseDC(nullptr, screen);
        Check(colour == RGB(0xC0, 0xC0, 0xC0), "the box's background is light grey (" +
                                                   std::to_string(GetRValue(colour)) + "," +
                                                   std::to_string(GetGValue(colour)) + "," +
                                                   std::to_string(GetBValue(colour)) + ")");
    }

    // The disabled group's caption is drawn grey, as its disabled boxes are: its darkest pixel,
    // where the caption's strokes lie above the border line, is far from black.
    const RECT group = PlaceIn(form.Item(ControlId::Frame1), form.Window);
    POINT corner{group.left, group.top};
    ClientToScreen(form.Window, &corner);
    const HDC screen = GetDC(nullptr);
    int darkest = 255;
    for (int y = corner.y; y < corner.y + scale(180); ++y) {
        for (int x = corner.x + scale(90); x < corner.x + scale(900); ++x) {
            const COLORREF pixel = GetPixel(screen, x, y);
            darkest = std::min(
                {darkest, int(GetRValue(pixel)), int(GetGValue(pixel)), int(GetBValue(pixel))});
        }
    }
    ReleaseDC(nullptr, screen);
    Check(darkest >= 0x50 && darkest < 0xC0,
          "Frame1's caption is drawn grey (its darkest pixel " + std::to_string(darkest) + ")");

    // The disabled group tells where the orders are, over its boxes too.
    const std::wstring frameTip =
        L"整列方法はここでは選べません。コマンドライン (jvtmerge-cli) で指定できます:\n"
        L"  --sort-by-time（時刻）\n"
        L"  --same-train-number（同一列車番号）\n"
        L"  --merge-trains（列車のマージ）";
    const RECT check2 = PlaceIn(form.Item(ControlId::Check2), form.Window);
    for (const POINT at : {POINT{(group.left + group.right) / 2, group.top + scale(120)},
                           POINT{check2.left + 4, (check2.top + check2.bottom) / 2}}) {
        CheckEqual(form.ToolTipAt(form.Window, at), frameTip,
                   "Frame1's tool tip at " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
}

void CheckCheck2Click(const RunningForm& form) {
    const HWND check2 = form.Item(ControlId::Check2);
    const HWND check3 = form.Item(ControlId::Check3);
    // Disabled, a click does nothing; enabled, Check2 rules Check3.
    EnableWindow(check2, TRUE);
    EnableWindow(check3, TRUE);
    SendMessageW(check2, BM_CLICK, 0, 0);
    Check(SendMessageW(check2, BM_GETCHECK, 0, 0) == BST_CHECKED && IsWindowEnabled(check3),
          "Check2 checked leaves Check3 enabled");
    SendMessageW(check3, BM_CLICK, 0, 0);
    Check(SendMessageW(check3, BM_GETCHECK, 0, 0) == BST_CHECKED, "Check3 checked");
    SendMessageW(check2, BM_CLICK, 0, 0);
    Check(SendMessageW(check3, BM_GETCHECK, 0, 0) == BST_UNCHECKED && !IsWindowEnabled(check3),
          "Check2 unchecked unchecks and disables Check3");
    EnableWindow(check2, FALSE);
}

void CheckFocus(const RunningForm& form, ControlId id, const std::string& what) {
    const auto [back, where] = form.FocusComesBackTo(id);
    Check(back, what + " (" + where + ")");
}

std::wstring StatusOf(const RunningForm& form) {
    return form.Text(ControlId::StatusLine);
}

void Click(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

// A merge through 併合 that ends with the status line starting with `status`.
bool MergeAndWait(const RunningForm& form, const std::wstring& status) {
    SetWindowTextW(form.Item(ControlId::StatusLine), L"");
    Click(form.Item(ControlId::Command3));
    return WaitFor([&] { return StatusOf(form).starts_with(status); });
}

void CheckWindow(const std::wstring& program, const std::wstring& folder,
                 const std::wstring& screenshots) {
    RunningForm form(program);
    if (form.Window == nullptr) {
        Check(false, "jvtmerge.exe shows its window");
        return;
    }
    SaveScreen(screenshots, L"01-start");
    CheckLayout(form);
    CheckFocus(form, ControlId::Command1, "Command1 has the focus at start");
    CheckCheck2Click(form);

    const std::wstring north = folder + L"\\北線ソ.jvt";
    const std::wstring south = folder + L"\\south.jvt";
    const std::wstring output = folder + L"\\北線ソ_.jvt";
    const HWND text1 = form.Item(ControlId::Text1);
    const HWND text2 = form.Item(ControlId::Text2);
    const auto command1 = [&] { Click(form.Item(ControlId::Command1)); };
    const auto command2 = [&] { Click(form.Item(ControlId::Command2)); };
    const auto doubleClick = [](HWND box) {
        return [box] { PostMessageW(box, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4)); };
    };

    // The first dialog ever shown, cancelled: nothing changes, and 参照 has the focus again.
    form.AnswerOpenDialog(command1, L"上り側ファイルの選択", L"");
    CheckEqual(form.Text(ControlId::Text1), L"", "a cancel leaves Text1 empty");
    CheckEqual(StatusOf(form), L"", "a cancel leaves the status line empty");
    CheckFocus(form, ControlId::Command1,
               "after a cancelled Open dialog Command1 has the focus again");
    // Merging with nothing chosen does nothing visible.
    Click(form.Item(ControlId::Command3));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Check(FindTopLevel(form.ProcessId(), L"#32770", L"") == nullptr && StatusOf(form).empty() &&
              !Exists(folder + L"\\_.jvt"),
          "merging before a pick does nothing");

    form.AnswerOpenDialog(command1, L"上り側ファイルの選択", north, screenshots, L"02-open-dialog");
    CheckEqual(form.Text(ControlId::Text1), L"北線ソ.jvt",
               "Command1 shows the file's name in Text1");
    CheckEqual(StatusOf(form), L"書き出し先：北線ソ_.jvt", "the status line names the output");
    CheckFocus(form, ControlId::Command1,
               "after a file is chosen in the Open dialog Command1 has the focus again");
    form.AnswerOpenDialog(doubleClick(text2), L"下り側ファイルの選択", south);
    CheckEqual(form.Text(ControlId::Text2), L"south.jvt", "Text2 DblClick picks the down side");
    CheckEqual(StatusOf(form), L"書き出し先：北線ソ_.jvt", "the down side leaves the output");
    // Cancels keep each side's choice: nothing is taken over from the other picker.
    form.AnswerOpenDialog(command2, L"下り側ファイルの選択", L"");
    form.AnswerOpenDialog(doubleClick(text1), L"上り側ファイルの選択", L"");
    CheckEqual(form.Text(ControlId::Text1), L"北線ソ.jvt", "a cancel keeps Text1");
    CheckEqual(form.Text(ControlId::Text2), L"south.jvt", "a cancel keeps Text2");
    SaveScreen(screenshots, L"03-picked");

    Check(MergeAndWait(form, L"作成："), "併合 merges");
    CheckEqual(StatusOf(form), L"作成：北線ソ_.jvt\r\n駅7 下り3 上り3",
               "the status line after a merge");
    Check(ReadBytes(output) == ReadBytes(folder + L"\\expected-both.jvt"),
          "the merged file has the Linux build's bytes");
    SaveScreen(screenshots, L"04-merged");

    // Delete in Text2, then a merge of the up side alone, through Enter on the focused button.
    SendMessageW(text2, WM_KEYDOWN, VK_DELETE, 0);
    CheckEqual(form.Text(ControlId::Text2), L"", "Delete empties Text2");
    CheckEqual(StatusOf(form), L"書き出し先：北線ソ_.jvt", "after Delete the status line follows");
    DeleteFileW(output.c_str());
    SetFocus(form.Item(ControlId::Command3));
    PostMessageW(form.Item(ControlId::Command3), WM_KEYDOWN, VK_RETURN, 0);
    Check(WaitFor([&] { return StatusOf(form).starts_with(L"作成："); }),
          "Return on the focused 併合 merges");
    Check(ReadBytes(output) == ReadBytes(folder + L"\\expected-up.jvt"),
          "the up side alone has the Linux build's bytes");

    // Delete in Text1: the output path stays, but a merge does nothing.
    SendMessageW(text1, WM_KEYDOWN, VK_DELETE, 0);
    CheckEqual(form.Text(ControlId::Text1), L"", "Delete empties Text1");
    CheckEqual(StatusOf(form), L"", "after Delete of the up side the status line is empty");
    DeleteFileW(output.c_str());
    Click(form.Item(ControlId::Command3));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Check(!Exists(output) && StatusOf(form).empty(), "a merge without the up side does nothing");

    // A long name loses its middle; the output is named after the whole of it.
    const std::wstring longName =
        L"とても長い名前の時刻表ファイル_2024年度改正_上り線_第1版_確認済み";
    form.AnswerOpenDialog(command1, L"上り側ファイルの選択", folder + L"\\" + longName + L".jvt");
    const std::wstring shown = form.Text(ControlId::Text1);
    const std::size_t cut = shown.find(L'…');
    Check(cut != std::wstring::npos && cut >= 3 && shown.size() - cut > 5 &&
              (longName + L".jvt").starts_with(shown.substr(0, cut)) &&
              (longName + L".jvt").ends_with(shown.substr(cut + 1)),
          "a long name loses its middle in Text1 (\"" + Utf8(shown) + "\")");
    const std::wstring status = StatusOf(form);
    Check(status.starts_with(L"書き出し先：とても") && status.find(L'…') != std::wstring::npos &&
              status.ends_with(L"_.jvt"),
          "and in the status line (\"" + Utf8(status) + "\")");
    Check(MergeAndWait(form, L"作成："), "the long-named file merges");
    Check(Exists(folder + L"\\" + longName + L"_.jvt"), "into the whole name");
    SaveScreen(screenshots, L"05-long-name");

    // A name with a right-to-left override shows it as U+FFFD in Text1, the status line and
    // their tool tips, so that it reorders nothing; the files keep their names.
    const std::wstring overridden = folder + L"\\北\u202Egpj.jvt";
    CopyFileW(north.c_str(), overridden.c_str(), FALSE);
    form.AnswerOpenDialog(command1, L"上り側ファイルの選択", overridden);
    CheckEqual(form.Text(ControlId::Text1), L"北\uFFFDgpj.jvt",
               "Text1 shows the override as U+FFFD");
    CheckEqual(StatusOf(form), L"書き出し先：北\uFFFDgpj_.jvt",
               "and the status line names the output so");
    for (const auto& [tip, what] :
         {std::pair{form.ToolTipAt(text1, POINT{4, 4}), "Text1's tool tip"},
          std::pair{form.ToolTipAt(form.Item(ControlId::StatusLine), POINT{4, 4}),
                    "the status line's tool tip"}}) {
        Check(tip.find(L'\uFFFD') != std::wstring::npos &&
                  tip.find(L'\u202E') == std::wstring::npos,
              std::string(what) + " shows the override as U+FFFD (\"" + Utf8(tip) + "\")");
    }
    Check(MergeAndWait(form, L"作成：北\uFFFDgpj_.jvt"), "the file with the override merges");
    Check(Exists(folder + L"\\北\u202Egpj_.jvt"), "into its own name");

    // A format warning in the up-side file: the box, its text and its detail, then the partial
    // file, and the down-side file not read.
    form.AnswerOpenDialog(doubleClick(text1), L"上り側ファイルの選択", folder + L"\\broken.jvt");
    form.AnswerOpenDialog(command2, L"下り側ファイルの選択", south);
    Click(form.Item(ControlId::Command3));
    const HWND box = WaitForDialog(form.ProcessId(), L"ファイル異常");
    Check(box != nullptr, "a format warning shows the box \"ファイル異常\"");
    if (box != nullptr) {
        const std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));
        Check(text.starts_with(L"上り側ファイルが異常です") &&
                  text.find(L"broken.jvt") != std::wstring::npos &&
                  text.find(L"1 行目") != std::wstring::npos,
              "the box says the side, then the file and the line (\"" + Utf8(text) + "\")");
        const BoxParts parts = PartsOf(box);
        const HWND icon = parts.Icon;
        const HWND ok = parts.Button;
        Check(parts.Buttons == 1, "the box has one button");
        Check(icon != nullptr, "the box has its icon");
        Check(ok != nullptr && TextOf(ok) == L"OK", "the box's button is OK");
        SaveScreen(screenshots, L"06-warning");
        PostMessageW(ok, BM_CLICK, 0, 0);
        Check(WaitFor([box] { return !IsWindow(box); }), "OK closes the box");
    }
    Check(WaitFor([&] { return StatusOf(form).starts_with(L"警告："); }),
          "the status line says the merge was cut short");
    CheckEqual(StatusOf(form),
               L"警告：broken_.jvt を途中まで作成\r\n（上り側 1 行目、下り側は未読）",
               "the warning's status line");
    Check(ReadBytes(folder + L"\\broken_.jvt") == ReadBytes(folder + L"\\expected-broken.jvt"),
          "the partial file has the Linux build's bytes");
    CheckFocus(form, ControlId::Command3, "after the warning box 併合 has the focus again");
    SaveScreen(screenshots, L"07-after-warning");

    // Three warnings in one run, one box: the first warning met and how many more; the status
    // line tells where the down-side file's format error cut the merge.
    form.AnswerOpenDialog(command1, L"上り側ファイルの選択", folder + L"\\long.jvt");
    form.AnswerOpenDialog(command2, L"下り側ファイルの選択", folder + L"\\badlong.jvt");
    Click(form.Item(ControlId::Command3));
    const HWND many = WaitForDialog(form.ProcessId(), L"ファイル異常");
    Check(many != nullptr, "three warnings show the box \"ファイル異常\"");
    if (many != nullptr) {
        const std::wstring text = TextOf(GetDlgItem(many, 0xFFFF));
        Check(text.starts_with(L"上り側ファイルが異常です") &&
                  text.find(L"6 行目: 101,x,0,0,600,605,610") != std::wstring::npos &&
                  text.find(L"ほかに 2 件の警告があります") != std::wstring::npos,
              "the box shows the first warning and how many more (\"" + Utf8(text) + "\")");
        SaveScreen(screenshots, L"07a-warnings-in-one-box");
        PostMessageW(many, WM_COMMAND, IDOK, 0);
        Check(WaitFor([many] { return !IsWindow(many); }), "OK closes the box");
    }
    Check(WaitFor([&] { return StatusOf(form).starts_with(L"警告："); }),
          "the status line says the merge was cut short");
    CheckEqual(StatusOf(form), L"警告：long_.jvt を途中まで作成\r\n（下り側 7 行目）",
               "the status line of three warnings");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Check(FindTopLevel(form.ProcessId(), L"#32770", L"") == nullptr, "no second box follows");

    // A failure: nothing written, and the reason, too long for the status line, ends in "…"
    // there and is whole in its tool tip.
    form.AnswerOpenDialog(command1, L"上り側ファイルの選択", folder + L"\\utf8.jvt");
    Click(form.Item(ControlId::Command3));
    const HWND failure = WaitForDialog(form.ProcessId(), L"文字コードエラー");
    Check(failure != nullptr,
          "a file that is not code page 932 shows the box \"文字コードエラー\"");
    if (failure != nullptr) {
        PostMessageW(failure, WM_COMMAND, IDOK, 0);
        Check(WaitFor([failure] { return !IsWindow(failure); }), "OK closes the box");
    }
    const std::wstring reason = L"上り側ファイルはコードページ 932 のテキストではありません";
    Check(WaitFor([&] { return StatusOf(form).starts_with(L"併合できませんでした\r\n"); }),
          "the status line says nothing was written");
    const std::wstring shownReason =
        StatusOf(form).substr(std::wstring(L"併合できませんでした\r\n").size());
    Check(shownReason.size() > 5 && shownReason.ends_with(L"…") &&
              reason.starts_with(shownReason.substr(0, shownReason.size() - 1)),
          "the reason ends in an ellipsis where it does not fit (\"" + Utf8(shownReason) + "\")");
    const HWND statusLine = form.Item(ControlId::StatusLine);
    const std::wstring statusTip = form.ToolTipAt(statusLine, POINT{4, 4});
    Check(statusTip.find(reason) != std::wstring::npos &&
              statusTip.find(L"utf8.jvt") != std::wstring::npos,
          "the status line's tool tip holds the reason whole (\"" + Utf8(statusTip) + "\")");
    Check(!Exists(folder + L"\\utf8_.jvt"), "and nothing is written");
    SaveScreen(screenshots, L"08-after-failure");

    // The earlier merged file picked as the down side: the status line says at once that the
    // merge would write over it, and 併合 shows the refusal and writes nothing.
    CopyFileW(south.c_str(), output.c_str(), FALSE);
    form.AnswerOpenDialog(command1, L"上り側ファイルの選択", north);
    form.AnswerOpenDialog(command2, L"下り側ファイルの選択", output);
    CheckEqual(StatusOf(form), L"書き出せません：北線ソ_.jvt\r\n下り側ファイルと同じです",
               "the status line says the output would be the down-side file");
    SaveScreen(screenshots, L"08b-output-is-an-input");
    Click(form.Item(ControlId::Command3));
    const HWND refusal = WaitForDialog(form.ProcessId(), L"書き込みエラー");
    Check(refusal != nullptr, "併合 shows the refusal in the box \"書き込みエラー\"");
    if (refusal != nullptr) {
        const std::wstring text = TextOf(GetDlgItem(refusal, 0xFFFF));
        Check(text.starts_with(L"出力ファイルが下り側ファイルと同じです"),
              "the box names the side (\"" + Utf8(text) + "\")");
        PostMessageW(refusal, WM_COMMAND, IDOK, 0);
        Check(WaitFor([refusal] { return !IsWindow(refusal); }), "OK closes the box");
    }
    Check(WaitFor([&] { return StatusOf(form).starts_with(L"併合できませんでした\r\n"); }),
          "the status line says nothing was written");
    Check(ReadBytes(output) == ReadBytes(south), "and the down-side file is as it was");

    // 終了 ends the program at once.
    Click(form.Item(ControlId::Command4));
    Check(form.ExitCode(10000) == 0, "終了 ends the process with status 0");
}

void CheckClosing(const std::wstring& program) {
    RunningForm form(program);
    PostMessageW(form.Window, WM_CLOSE, 0, 0);
    Check(form.ExitCode(10000) == 0, "closing the window ends the process");
}

// jvtmerge-cli.exe run in `folder` with `arguments`; returns its exit status. Unless `newConsole`
// gives it a console of its own, its stdout and stderr both go to `outputFile`.
long RunCli(const std::wstring& cli, const std::wstring& folder, const std::wstring& arguments,
            bool newConsole, const std::wstring& outputFile,
            const std::function<void(DWORD)>& whileRunning) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE error = INVALID_HANDLE_VALUE;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!newConsole) {
        error = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = INVALID_HANDLE_VALUE;
        startup.hStdOutput = error;
        startup.hStdError = error;
    }
    std::wstring command = L"\"" + cli + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(cli.c_str(), command.data(), nullptr, nullptr, newConsole ? FALSE : TRUE,
                        newConsole ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW, nullptr, folder.c_str(),
                        &startup, &process)) {
        return -1;
    }
    whileRunning(process.dwProcessId);
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        code = 99;
    } else {
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (error != INVALID_HANDLE_VALUE) {
        CloseHandle(error);
    }
    return static_cast<long>(code);
}

void CheckCli(const std::wstring& cli, const std::wstring& folder,
              const std::wstring& screenshots) {
    std::printf("the ANSI code page: %u\n", GetACP());
    // Redirected to one file, as `> log.txt 2>&1` has it, stderr and stdout share one encoding:
    // the ANSI code page when it holds the messages (so that `type` shows them), else UTF-8.
    const std::wstring logFile = folder + L"\\log.txt";
    const long status = RunCli(cli, folder, L"\"無いソ.jvt\"", false, logFile, [](DWORD) {});
    Check(status == 3, "a missing input ends jvtmerge-cli.exe with status 3");
    CheckBytes(
        ReadBytes(logFile),
        RedirectedBytes(L"jvtmerge-cli: 上り側ファイルを読み込めません\nファイル: 無いソ.jvt\n"
                        L"理由: ファイルまたはフォルダーがありません\n"),
        "its redirected message is in code page " +
            std::to_string(RedirectedBytes(L"表") == Utf8(L"表") ? CP_UTF8 : GetACP()) +
            " with CR LF line ends");
    const std::wstring bothFile = folder + L"\\both.txt";
    const long warned = RunCli(cli, folder, L"-v \"北線ソ.jvt\" broken.jvt -o \"ログ.jvt\"", false,
                               bothFile, [](DWORD) {});
    Check(warned == 1, "a format warning ends it with status 1");
    CheckBytes(
        ReadBytes(bothFile),
        RedirectedBytes(L"jvtmerge-cli: 下り側ファイルが異常です\nファイル: broken.jvt\n"
                        L"1 行目: （空行）\n理由: 見出しの来るところに空行があります（ファイル"
                        L"が空行で始まっているか、セクションの後に空行が二つ続いています）\n"
                        L"jvtmerge-cli: ログ.jvt に、下り側ファイルの 1 行目の前までを書き出し"
                        L"ました\n"
                        L"jvtmerge-cli: ログ.jvt を書き出しました（駅 3、下り列車 2 本、上り"
                        L"列車 1 本）\n"),
        "its warning on stderr and the -v line on stdout, in one file, share that encoding");

    // Started alone, as from Explorer, without arguments: the usage in a message box.
    std::wstring usage;
    RECT boxPlace{};
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const long alone = RunCli(cli, folder, L"", true, {}, [&](DWORD process) {
        const HWND box = WaitForDialog(process, L"jvtmerge-cli");
        if (box == nullptr) {
            return;
        }
        usage = TextOf(GetDlgItem(box, 0xFFFF));
        GetWindowRect(box, &boxPlace);
        SaveScreen(screenshots, L"09-cli-usage");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    Check(usage.find(L"コマンド プロンプトや PowerShell") != std::wstring::npos &&
              usage.find(L"jvtmerge.exe") != std::wstring::npos &&
              usage.find(L"\n使い方: jvtmerge-cli [オプション] 上り側ファイル") !=
                  std::wstring::npos &&
              usage.find(L"--same-train-number") == std::wstring::npos,
          "started alone it says where to run it, names the window program and gives the "
          "one-line usage (\"" +
              Utf8(usage) + "\")");
    Check(boxPlace.right > boxPlace.left && boxPlace.left >= workArea.left &&
              boxPlace.top >= workArea.top && boxPlace.right <= workArea.right &&
              boxPlace.bottom <= workArea.bottom,
          "the usage box " + Describe(boxPlace) + " fits the screen's work area " +
              Describe(workArea));
    Check(alone == 2, "and ends with the usage error's status 2 (" + std::to_string(alone) + ")");
}

// The Windows program's report of memory running out, from a program that prepares for
// emergencies as jvtmerge.exe does and then runs out of memory while it reads the up side.
void CheckOutOfMemory(const std::wstring& folder, const std::wstring& screenshots) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program =
        program.substr(0, program.find_last_of(L'\\') + 1) + L"win32_out_of_memory_program.exe";
    const std::wstring upSide = folder + L"\\broken.jvt";
    const std::string before = ReadBytes(folder + L"\\broken_.jvt");
    std::wstring command = L"\"" + program + L"\" \"" + upSide + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        Check(false, "the out-of-memory program starts");
        return;
    }
    const HWND box = WaitForDialog(process.dwProcessId, L"メモリ不足");
    Check(box != nullptr, "memory running out shows the box \"メモリ不足\"");
    if (box != nullptr) {
        CheckEqual(TextOf(GetDlgItem(box, 0xFFFF)), L"メモリが足りません\nファイル: " + upSide,
                   "the box names the file the run was reading");
        Check((GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
              "the box is system-modal: above every window");
        const BoxParts parts = PartsOf(box);
        const HWND icon = parts.Icon;
        const HWND ok = parts.Button;
        Check(parts.Buttons == 1, "the box has one button");
        // The stop icon is the red one: the exclamation mark is yellow, the others blue.
        int red = 0;
        int pixels = 0;
        if (icon != nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            RECT place{};
            GetWindowRect(icon, &place);
            const HDC screen = GetDC(nullptr);
            for (int y = place.top; y < place.bottom; ++y) {
                for (int x = place.left; x < place.right; ++x) {
                    const COLORREF colour = GetPixel(screen, x, y);
                    ++pixels;
                    red +=
                        GetRValue(colour) > 160 && GetGValue(colour) < 90 && GetBValue(colour) < 90;
                }
            }
            ReleaseDC(nullptr, screen);
        }
        Check(icon != nullptr && red * 4 > pixels, "the box has the stop icon (" +
                                                       std::to_string(red) + " of " +
                                                       std::to_string(pixels) + " pixels red)");
        Check(ok != nullptr && TextOf(ok) == L"OK", "the box's button is OK");
        SaveScreen(screenshots, L"09-out-of-memory");
        PostMessageW(ok, BM_CLICK, 0, 0);
    }
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Check(code == 3,
          "closed, the box ends the program with status 3 (" + std::to_string(code) + ")");
    Check(ReadBytes(folder + L"\\broken_.jvt") == before, "and the output is as it was");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: win32_window_test JVTMERGE_EXE JVTMERGE_CLI_EXE FOLDER "
                             "[SCREENSHOTS]\n");
        return 2;
    }
    // Pixels as they are on the screen, whatever its DPI, as jvtmerge.exe itself sees them.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const std::wstring screenshots = argc > 4 ? argv[4] : L"";
    CheckWindow(argv[1], argv[3], screenshots);
    CheckClosing(argv[1]);
    CheckCli(argv[2], argv[3], screenshots);
    CheckOutOfMemory(argv[3], screenshots);
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
