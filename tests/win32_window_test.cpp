// The Win32 jvtmerge.exe worked from a second program through window messages, as a user would
// work it: the form as it starts (its layout, the tab order, the grey of the boxes and of Frame1's
// caption, Frame1's tool tip, the Check2 rule, closing it), then a table of steps, each what is
// done and what must then hold (each event of the form, cancel, where the focus goes, the tool
// tips, the warning box, a failure, the merged bytes against files the Linux build wrote, and the
// end of the process). Then jvtmerge-cli.exe started alone and with its output redirected, and
// the box that says memory ran out. Needs a display: under Wine, Xvfb.
//
// Usage: win32_window_test [GOOGLETEST OPTIONS] JVTMERGE_EXE JVTMERGE_CLI_EXE FOLDER [SCREENSHOTS]
// FOLDER holds the inputs north.jvt, 北線ソ.jvt, south.jvt, broken.jvt, utf8.jvt (UTF-8, not code
// page 932), long.jvt and badlong.jvt (times past their stations, badlong.jvt's before its format
// error), many.jvt (a station past the limit), the long-named copy of north.jvt and two long
// names alike but for their middles, and the Linux build's merges expected-both.jvt,
// expected-up.jvt and expected-broken.jvt. Screenshots of each state go to SCREENSHOTS as BMP
// files when given.
#include "com_object.h"
#include "form1_ids.h"
#include "form1_state.h"
#include "jvtmerge/merge_problem.h"
#include "windows_text.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using jvtmerge::win32::ComObject;
using jvtmerge::win32::ControlId;
using jvtmerge::win32::Narrow;

// What the command line gives: the programs, the inputs' folder and the screenshots' folder.
struct Arguments {
    std::wstring Program;
    std::wstring Cli;
    std::wstring Folder;
    std::wstring Screenshots;
};
Arguments Given;

std::wstring InFolder(const std::wstring& name) {
    return Given.Folder + L"\\" + name;
}

std::string Utf8(std::wstring_view text) {
    // The flags must stay 0 here: for CP_UTF8, WideCharToMultiByte refuses WC_NO_BEST_FIT_CHARS,
    // and Narrow would then return an empty string.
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
    // The call only measures the sample; what matters is `lacking`, which Windows sets when a
    // character had to be replaced. WC_NO_BEST_FIT_CHARS makes a merely similar character count as
    // a replacement too. Under code page 932 the sample fits and `lacking` stays FALSE; under 1252
    // the kana do not, so the result is UTF-8. The sample decides for every text, whatever `text`
    // itself holds.
    BOOL lacking = FALSE;
    const std::wstring_view sample = L"上り側ファイルを読み込めません";
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, sample.data(),
                        static_cast<int>(sample.size()), nullptr, 0, nullptr, &lacking);
    return lacking ? Utf8(lines) : Narrow(CP_ACP, WC_NO_BEST_FIT_CHARS, lines);
}

// `seen` is `expected`, or says both.
testing::AssertionResult Same(const std::wstring& seen, const std::wstring& expected) {
    if (seen == expected) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "\"" << Utf8(seen) << "\", expected \"" << Utf8(expected) << "\"";
}

// Polls `done` every 20 milliseconds. The condition is tried before the clock is looked at, so it
// runs at least once and a success right after the last sleep still counts. `done` may have side
// effects: several callers store the window they find from inside it. The steady clock keeps the
// limit right if the system time is changed meanwhile.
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

// Reads a window's text by message, because the windows belong to another process and
// GetWindowText does not fetch the text of another process's controls. Windows carries the
// WM_GETTEXT buffer across. The five-second limit keeps a hung program from hanging the test; "<no
// answer>" then shows up in the failed check.
std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
        return L"<no answer>";
    }
    // The extra character is room for the terminating zero that WM_GETTEXT writes. `copied` does
    // not count it, so the resize drops it again, and it also shortens the string if the text
    // became shorter between the two messages.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(copied);
    return text;
}

std::wstring ClassOf(HWND window) {
    // The buffer starts zeroed, so a window that is already gone gives an empty name, which
    // matches none of the classes compared with. Names longer than 63 characters would be cut.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    // The marker keeps a missing file apart from an empty one, and in CheckOutOfMemory it lets "as
    // it was" also cover an output that did not exist before.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The visible top-level window of `process` with the given class and title, if there is one.
HWND FindTopLevel(DWORD process, const wchar_t* className, const std::wstring& title) {
    // A lambda passed to EnumWindows as a callback cannot capture, so the wanted values and the
    // result travel through the LPARAM as a pointer to this structure. It may live on the stack,
    // because EnumWindows returns only after its last callback.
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
            // The cheap tests come first and the title last, since TextOf sends a message that can
            // take up to five seconds per call on a hung window. An empty title matches any window
            // of the class, which RunningForm uses to find the form before its caption has been
            // checked.
            if (owner == wanted.Process && IsWindowVisible(window) &&
                ClassOf(window) == wanted.ClassName &&
                (wanted.Title->empty() || TextOf(window) == *wanted.Title)) {
                wanted.Found = window;
                // FALSE ends the enumeration, so the first match is kept when several windows fit.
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

// Walks the box's direct children. Each further match overwrites the one before, so Buttons is
// needed to tell whether Button is the sole button; the callers check that it is 1. Icon and
// Button stay null when the box has none.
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
            // The owner's handle already settles which program the window belongs to, so no
            // process is compared. Visibility is left out on purpose: a tool tip window is
            // normally hidden until the mouse rests on a tool.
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
    // One block with the same layout in both processes: `local` is filled here, copied over, and
    // read back after each message. The structures hold handles and pointers, so this program and
    // the one under test must have the same pointer size.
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
    // make_unique zeroes the whole block, so the fields not set below reach the other process as
    // zero rather than as stray memory.
    auto local = std::make_unique<Exchange>();
    local->Hit.hwnd = window;
    local->Hit.pt = at;
    local->Hit.ti.cbSize = sizeof(TOOLINFOW);
    WriteProcessMemory(process, remote, local.get(), sizeof(Exchange), nullptr);
    DWORD_PTR found = 0;
    // The message carries the address in the other process. Taking &remote->Hit only computes that
    // address; reading through `remote` here would touch memory that is not this process's.
    SendMessageTimeoutW(tips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&remote->Hit),
                        SMTO_ABORTIFHUNG, 5000, &found);
    std::wstring text = L"<none>";
    if (found) {
        ReadProcessMemory(process, remote, local.get(), sizeof(Exchange), nullptr);
        // The hit test has filled in Hit.ti, which identifies the tool that was found. It is
        // reused as the question for TTM_GETTEXTW, with lpszText pointed at the buffer in the
        // other process, because the tool tip window writes the text there.
        local->Tool = local->Hit.ti;
        local->Tool.cbSize = sizeof(TOOLINFOW);
        local->Tool.lpszText = remote->Text;
        WriteProcessMemory(process, &remote->Tool, &local->Tool, sizeof(TOOLINFOW), nullptr);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(tips, TTM_GETTEXTW, TextSize, reinterpret_cast<LPARAM>(&remote->Tool),
                            SMTO_ABORTIFHUNG, 5000, &ignored);
        ReadProcessMemory(process, remote->Text, local->Text, sizeof local->Text, nullptr);
        // Ends the text inside the buffer whatever was copied back, so that building the string
        // from it cannot run past the array.
        local->Text[TextSize - 1] = L'\0';
        text = local->Text;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

// #32770 is the window class Windows gives its dialogs, message boxes and the Open dialog alike,
// so the title tells them apart. Waits up to WaitFor's ten seconds and returns null when no such
// dialog came, which each caller has to test.
HWND WaitForDialog(DWORD process, const std::wstring& title) {
    HWND dialog = nullptr;
    WaitFor([&] { return (dialog = FindTopLevel(process, L"#32770", title)) != nullptr; });
    return dialog;
}

// A screenshot of the whole screen, window manager and all, as NAME.bmp (24 bits) in the
// screenshots' folder, when one is given.
void SaveScreen(const wchar_t* name) {
    const std::wstring& folder = Given.Screenshots;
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

// The system's message font at `dpi`, which MessageBoxW and the form draw with, selected into a
// screen device context.
class MessageFont {
public:
    explicit MessageFont(UINT dpi) : dc_(GetDC(nullptr)) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
        font_ = CreateFontIndirectW(&metrics.lfMessageFont);
        old_ = SelectObject(dc_, font_);
    }
    ~MessageFont() {
        SelectObject(dc_, old_);
        DeleteObject(font_);
        ReleaseDC(nullptr, dc_);
    }
    MessageFont(const MessageFont&) = delete;
    MessageFont& operator=(const MessageFont&) = delete;

    HDC Dc() const { return dc_; }
    int Width(std::wstring_view text) const {
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    }

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// No line of `text` begins with 、。）」 or ends with （「.
testing::AssertionResult LinesKeepTheMarksRule(std::wstring_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() &&
            (std::wstring_view(L"、。）」").find(line.front()) != std::wstring_view::npos ||
             std::wstring_view(L"（「").find(line.back()) != std::wstring_view::npos)) {
            return testing::AssertionFailure() << "the line \"" << Utf8(line) << "\"";
        }
        start = end + 1;
    }
    return testing::AssertionSuccess();
}

// One control of the form as its table gives it, in twips; the check boxes from Frame1's corner.
struct LayoutRow {
    ControlId Id;
    const wchar_t* Name;
    const wchar_t* ClassName;
    const wchar_t* Caption;
    // A twip is 1/1440 inch, so at 96 DPI 15 twips are one pixel. Text1's row, 120, 360, 2055,
    // 270, is then expected at 8,24 with a size of 137x18.
    int Left, Top, Width, Height;
    bool Enabled;
    bool TabStop;
    // Left and Top then count from Frame1's corner, and CheckLayout takes that corner off the
    // measured place before it compares.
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
        // CreateProcessW may write into the command line, so it gets a modifiable string and not a
        // constant. The quotes keep a path with spaces together as one argument.
        std::wstring command = L"\"" + program + L"\"";
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_)) {
            // process_ is still all zero here, and the destructor takes the null hProcess to mean
            // that there is nothing to end or close.
            return;
        }
        // Returns once the program first waits for input. That does not promise a visible form
        // yet, so the window is then polled for by its class.
        WaitForInputIdle(process_.hProcess, 10000);
        WaitFor([this] {
            return (Window = FindTopLevel(process_.dwProcessId, jvtmerge::win32::Form1ClassName,
                                          L"")) != nullptr;
        });
    }
    ~RunningForm() {
        if (process_.hProcess != nullptr) {
            // A wait of zero milliseconds only asks whether the process still runs. After a normal
            // end there is nothing to terminate and just the two handles are closed.
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 99);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    RunningForm(const RunningForm&) = delete;
    RunningForm& operator=(const RunningForm&) = delete;

    // GetDlgItem looks only among the form's direct children. The check boxes are fetched this way
    // too, so they have to be children of the form itself and not of Frame1, although they lie
    // inside it.
    HWND Item(ControlId id) const { return GetDlgItem(Window, static_cast<int>(id)); }
    std::wstring Text(ControlId id) const { return TextOf(Item(id)); }
    DWORD ProcessId() const { return process_.dwProcessId; }

    // The form's tool tip at the point `at` of `window`, one of the form's windows.
    std::wstring ToolTipAt(HWND window, POINT at) const {
        return ToolTipTextAt(process_.hProcess, ToolTipsOf(Window), window, at);
    }

    // The control that has the keyboard focus in the form's thread.
    HWND Focus() const {
        // GetFocus answers only for the calling thread's own windows; GetGUIThreadInfo can ask
        // about another program's thread. If it fails, info is left with a null focus, which
        // FocusComesBackTo reports as nothing having the focus.
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &info);
        return info.hwndFocus;
    }

    // Whether the focus is on `id` within a little while (it comes back once the form is
    // active again), and if not, where it is.
    std::pair<bool, std::string> FocusComesBackTo(ControlId id) const {
        const bool back = WaitFor([&] { return Focus() == Item(id); }, 3000);
        // The focus is read again after the wait so that the message names where it ended up, with
        // the control's class, id and text, even when the wait timed out.
        const HWND focus = Focus();
        return {back, focus == nullptr ? std::string("nothing has the focus")
                                       : "the focus is on " + Utf8(ClassOf(focus)) + " " +
                                             std::to_string(GetDlgCtrlID(focus)) + " \"" +
                                             Utf8(TextOf(focus)) + "\""};
    }

    // The process's exit code once it has ended within the time, or -1.
    long ExitCode(int milliseconds) const {
        // -1 covers both a process still running after the time and a wait that failed, so a
        // comparison with an expected status of 0 fails in either case.
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(milliseconds)) !=
            WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<long>(code);
    }

    // Works the Open dialog that `open` brings up: waits for it by its title, then types `path`
    // into its file name box and presses OK, or cancels when `path` is empty; a screenshot of it
    // as `screenshot`, when one is named.
    testing::AssertionResult AnswerOpenDialog(const std::function<void()>& open,
                                              const std::wstring& title, const std::wstring& path,
                                              const wchar_t* screenshot = nullptr) const {
        open();
        const HWND dialog = WaitForDialog(ProcessId(), title);
        if (dialog == nullptr) {
            return testing::AssertionFailure() << "no Open dialog \"" << Utf8(title) << "\" came";
        }
        if (screenshot != nullptr) {
            SaveScreen(screenshot);
        }
        HWND name = nullptr;
        if (!path.empty()) {
            name = GetDlgItem(dialog, cmb13);
            if (name != nullptr && ClassOf(name) != L"Edit") {
                name = FindWindowExW(name, nullptr, L"Edit", nullptr) != nullptr
                           ? FindWindowExW(name, nullptr, L"Edit", nullptr)
                           : FindWindowExW(FindWindowExW(name, nullptr, nullptr, nullptr), nullptr,
                                           L"Edit", nullptr);
            }
            if (name == nullptr) {
                name = GetDlgItem(dialog, edt1);
            }
        }
        if (name != nullptr) {
            SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        } else {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        if (!WaitFor([dialog] { return !IsWindow(dialog); })) {
            return testing::AssertionFailure() << "the Open dialog did not close";
        }
        if (!path.empty() && name == nullptr) {
            return testing::AssertionFailure() << "the Open dialog has no file name box";
        }
        return testing::AssertionSuccess();
    }

    HWND Window = nullptr;

private:
    PROCESS_INFORMATION process_{};
};

RECT PlaceIn(HWND control, HWND parent) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // A RECT is laid out as two points, so both corners are converted in one call. The null first
    // window means that the coordinates are given relative to the screen.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string Describe(const RECT& rect) {
    // Gives "left,top widthxheight", for example "8,24 137x18".
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

// Posted and not sent, because a click can open a modal dialog or message box, and a sent message
// would not return until that is closed, which is this test's own job. The caller therefore has to
// wait for the effect.
void Click(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

// ---- The form as it starts, and closed.

class Form1AtStart : public testing::Test {
protected:
    static void SetUpTestSuite() {
        form_ = std::make_unique<RunningForm>(Given.Program);
        if (form_->Window != nullptr) {
            SaveScreen(L"01-start");
            std::printf("the form's DPI: %u\n", GetDpiForWindow(form_->Window));
        }
    }
    static void TearDownTestSuite() { form_.reset(); }
    void SetUp() override { ASSERT_NE(form_->Window, nullptr) << "jvtmerge.exe shows no window"; }

    static const RunningForm& Form() { return *form_; }
    static int Scale(int twips) {
        return MulDiv(twips, static_cast<int>(GetDpiForWindow(form_->Window)), 1440);
    }

private:
    static std::unique_ptr<RunningForm> form_;
};

std::unique_ptr<RunningForm> Form1AtStart::form_;

TEST_F(Form1AtStart, IsAFixedWindowWithItsCaptionAndAMinimizeButton) {
    EXPECT_TRUE(Same(TextOf(Form().Window), L"データ併合"));
    const LONG style = GetWindowLongW(Form().Window, GWL_STYLE);
    EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) &&
                (style & WS_MINIMIZEBOX));
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "not a fixed single border";
}

TEST_F(Form1AtStart, HasTheFormsClientAreaAboveATwoLineStatusLine) {
    RECT client{};
    GetClientRect(Form().Window, &client);
    const RECT status = PlaceIn(Form().Item(ControlId::StatusLine), Form().Window);
    EXPECT_EQ(client.right, Scale(3045)) << "the client area's width, 3045 twips, in pixels";
    EXPECT_TRUE(status.top == Scale(2535) && status.bottom == client.bottom && status.left == 0 &&
                status.right == client.right)
        << "the client area is 2535 twips high above the status line, which spans its width "
           "below ("
        << Describe(status) << ")";
    EXPECT_GE(status.bottom - status.top, 2 * 12) << "the status line holds two lines";
}

TEST_F(Form1AtStart, PlacesEachControlAsTheFormGivesIt) {
    const RECT frame = PlaceIn(Form().Item(ControlId::Frame1), Form().Window);
    for (const LayoutRow& row : FormLayout) {
        SCOPED_TRACE(Utf8(row.Name));
        const HWND control = Form().Item(row.Id);
        ASSERT_NE(control, nullptr) << "no such control";
        EXPECT_TRUE(Same(ClassOf(control), row.ClassName)) << "its class";
        EXPECT_TRUE(Same(TextOf(control), row.Caption)) << "its caption";
        RECT place = PlaceIn(control, Form().Window);
        if (row.InFrame) {
            OffsetRect(&place, -frame.left, -frame.top);
        }
        const RECT expected{Scale(row.Left), Scale(row.Top), Scale(row.Left + row.Width),
                            Scale(row.Top + row.Height)};
        EXPECT_TRUE(EqualRect(&place, &expected))
            << "at " << Describe(place) << ", expected " << Describe(expected);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, row.Enabled) << "enabled";
        EXPECT_EQ((style & WS_TABSTOP) != 0, row.TabStop) << "takes the focus";
        if (row.Id == ControlId::Frame1) {
            EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX) << "a group box";
        } else if (row.InFrame) {
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX) << "a check box";
            EXPECT_EQ(SendMessageW(control, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "unchecked";
        } else if (row.ClassName == std::wstring(L"Edit")) {
            EXPECT_NE(style & ES_READONLY, 0) << "read-only";
        }
    }
}

// The tab order as the controls that take the focus follow each other in the z-order; each label
// comes just before its box there, so that a screen reader names the box after it.
TEST_F(Form1AtStart, FollowsTheFormsTabOrderWithEachLabelBeforeItsBox) {
    std::vector<int> order;
    std::vector<int> all;
    for (HWND child = GetWindow(Form().Window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        all.push_back(GetDlgCtrlID(child));
        if (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) {
            order.push_back(GetDlgCtrlID(child));
        }
    }
    const std::vector<int> expectedOrder = {
        int(ControlId::Command1), int(ControlId::Text1),    int(ControlId::Command2),
        int(ControlId::Text2),    int(ControlId::Check1),   int(ControlId::Check2),
        int(ControlId::Check3),   int(ControlId::Command3), int(ControlId::Command4)};
    EXPECT_EQ(order, expectedOrder);
    for (const auto& [label, box] : {std::pair{ControlId::Label1, ControlId::Text1},
                                     std::pair{ControlId::Label2, ControlId::Text2}}) {
        const auto at = std::find(all.begin(), all.end(), int(label));
        EXPECT_TRUE(at != all.end() && at + 1 != all.end() && at[1] == int(box))
            << "label " << int(label) << " is not just before box " << int(box);
    }
}

// Read from the screen at the right end of each box, clear of any text.
TEST_F(Form1AtStart, DrawsTheBoxesLightGrey) {
    SetForegroundWindow(Form().Window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const ControlId id : {ControlId::Text1, ControlId::Text2}) {
        RECT box{};
        GetWindowRect(Form().Item(id), &box);
        const HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, box.right - 5, (box.top + box.bottom) / 2);
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(colour, RGB(0xC0, 0xC0, 0xC0))
            << "box " << int(id) << " is " << int(GetRValue(colour)) << ","
            << int(GetGValue(colour)) << "," << int(GetBValue(colour));
    }
}

// The disabled group's caption is drawn grey, as its disabled boxes are: its darkest pixel, where
// the caption's strokes lie above the border line, is far from black.
TEST_F(Form1AtStart, DrawsFrame1sCaptionGrey) {
    const RECT group = PlaceIn(Form().Item(ControlId::Frame1), Form().Window);
    POINT corner{group.left, group.top};
    ClientToScreen(Form().Window, &corner);
    const HDC screen = GetDC(nullptr);
    int darkest = 255;
    for (int y = corner.y; y < corner.y + Scale(180); ++y) {
        for (int x = corner.x + Scale(90); x < corner.x + Scale(900); ++x) {
            const COLORREF pixel = GetPixel(screen, x, y);
            darkest = std::min(
                {darkest, int(GetRValue(pixel)), int(GetGValue(pixel)), int(GetBValue(pixel))});
        }
    }
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(darkest >= 0x50 && darkest < 0xC0) << "its darkest pixel is " << darkest;
}

// The status line's texts fit its two lines in the form's font at this DPI, with a name as short
// as 北線_.jvt: the few words of every failure, and the texts that the steps below do not reach
// (those they reach, they read back whole); every box text broken as the box breaks it keeps
// within its lines and the marks' rule.
TEST_F(Form1AtStart, FitsEveryStatusTextAndBreaksEveryBoxText) {
    const UINT dpi = GetDpiForWindow(Form().Window);
    const MessageFont font(dpi);
    RECT client{};
    GetClientRect(Form().Item(ControlId::StatusLine), &client);
    const int room = client.right - 2 * MulDiv(3, static_cast<int>(dpi), 96);
    const auto fits = [&](const std::wstring& text) {
        return font.Width(text) <= room ? testing::AssertionSuccess()
                                        : testing::AssertionFailure()
                                              << Utf8(text) << " is " << font.Width(text)
                                              << " pixels wide, in " << room;
    };
    for (const wchar_t* text : {L"併合できませんでした", L"警告：北線_.jvt を途中まで置き換え",
                                L"警告：北線_.jvt を置き換え", L"（上り側 1 行目に駅より後の時刻）",
                                L"（上り側 1 行目、下り側は未読）", L"複数のファイルは選べません",
                                L"一つずつドロップしてください", L"フォルダーは選べません",
                                L"ファイルではありません", L"ファイルをドロップしてください"}) {
        EXPECT_TRUE(fits(text));
    }
    const auto wide = [](const std::string& utf8) {
        std::wstring text(utf8.size(), L'\0');
        text.resize(static_cast<std::size_t>(
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                                static_cast<int>(text.size()))));
        return text;
    };
    const jvtmerge::TextWidth width = [&font](std::u16string_view text) {
        return font.Width(std::wstring(text.begin(), text.end()));
    };
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(Form().Window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // As the form breaks a box's lines: within the screen's room and a message box's 176 dialog
    // units of text.
    const int dialogUnit =
        (font.Width(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int boxRoom =
        std::min(jvtmerge::BoxLineRoom((monitor.rcWork.right - monitor.rcWork.left) * 3 / 5 -
                                           MulDiv(100, static_cast<int>(dpi), 96),
                                       width),
                 MulDiv(176, dialogUnit, 4) - 4);
    int problems = 0;
    jvtmerge::ForEveryProblem([&](const jvtmerge::MergeProblem& given) {
        EXPECT_TRUE(fits(wide(jvtmerge::RenderBrief(given))));
        jvtmerge::MergeProblem problem = given;
        problem.File =
            std::filesystem::path(L"C:\\時刻表\\函館本線_2026年3月改正_区間A_確認済み.jvt");
        const jvtmerge::MergeMessage message =
            jvtmerge::RenderMessage(problem, jvtmerge::Audience::Window);
        for (const std::string& text : {message.Text, message.Detail}) {
            const std::u16string utf16 = jvtmerge::Utf16FromUtf8(text);
            const std::u16string broken = jvtmerge::BreakLines(utf16, boxRoom, width);
            const std::wstring lines(broken.begin(), broken.end());
            EXPECT_TRUE(LinesKeepTheMarksRule(lines));
            std::size_t start = 0;
            while (start <= lines.size()) {
                const std::size_t end = std::min(lines.find(L'\n', start), lines.size());
                const std::wstring line = lines.substr(start, end - start);
                EXPECT_TRUE(line.size() <= 1 || font.Width(line) <= boxRoom) << Utf8(line);
                start = end + 1;
            }
        }
        ++problems;
    });
    EXPECT_GT(problems, 100);
}

// The status line's text stands as far from its edge as the Qt window's does: its leftmost dark
// pixel on the screen is the margin (3 pixels at 96 dpi) and a glyph's side bearing inside it.
TEST_F(Form1AtStart, KeepsTheStatusTextsMarginFromItsEdge) {
    SetForegroundWindow(Form().Window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RECT line{};
    GetWindowRect(Form().Item(ControlId::StatusLine), &line);
    RECT client{};
    GetClientRect(Form().Item(ControlId::StatusLine), &client);
    POINT inner{0, 0};
    ClientToScreen(Form().Item(ControlId::StatusLine), &inner);
    const HDC screen = GetDC(nullptr);
    int leftmost = -1;
    for (int x = inner.x; x < inner.x + client.right / 2 && leftmost < 0; ++x) {
        for (int y = inner.y; y < inner.y + client.bottom; ++y) {
            const COLORREF pixel = GetPixel(screen, x, y);
            if (GetRValue(pixel) < 0x80 && GetGValue(pixel) < 0x80 && GetBValue(pixel) < 0x80) {
                leftmost = x - inner.x;
                break;
            }
        }
    }
    ReleaseDC(nullptr, screen);
    const int margin = Scale(45);
    EXPECT_TRUE(leftmost >= margin && leftmost <= margin + Scale(30))
        << "the text starts " << leftmost << " pixels inside the edge, the margin is " << margin;
}

// The disabled group tells where the orders are, over its boxes too.
TEST_F(Form1AtStart, TellsOverFrame1WhereTheOrdersAre) {
    const std::wstring frameTip =
        L"整列方法はここでは選べません。コマンドライン (jvtmerge-cli) で指定できます：\n"
        L"  --sort-by-time（時刻）\n"
        L"  --same-train-number（同一列車番号）\n"
        L"  --merge-trains（列車のマージ）";
    const RECT group = PlaceIn(Form().Item(ControlId::Frame1), Form().Window);
    const RECT check2 = PlaceIn(Form().Item(ControlId::Check2), Form().Window);
    for (const POINT at : {POINT{(group.left + group.right) / 2, group.top + Scale(120)},
                           POINT{check2.left + 4, (check2.top + check2.bottom) / 2}}) {
        EXPECT_TRUE(Same(Form().ToolTipAt(Form().Window, at), frameTip))
            << "at " << at.x << "," << at.y;
    }
}

TEST_F(Form1AtStart, GivesCommand1TheFocus) {
    const auto [back, where] = Form().FocusComesBackTo(ControlId::Command1);
    EXPECT_TRUE(back) << where;
}

// Disabled, a click does nothing; enabled, Check2 rules Check3.
TEST_F(Form1AtStart, LetsCheck2RuleCheck3) {
    const HWND check2 = Form().Item(ControlId::Check2);
    const HWND check3 = Form().Item(ControlId::Check3);
    EnableWindow(check2, TRUE);
    EnableWindow(check3, TRUE);
    SendMessageW(check2, BM_CLICK, 0, 0);
    EXPECT_TRUE(SendMessageW(check2, BM_GETCHECK, 0, 0) == BST_CHECKED && IsWindowEnabled(check3))
        << "Check2 checked leaves Check3 enabled";
    SendMessageW(check3, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(check3, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(check2, BM_CLICK, 0, 0);
    EXPECT_TRUE(SendMessageW(check3, BM_GETCHECK, 0, 0) == BST_UNCHECKED &&
                !IsWindowEnabled(check3))
        << "Check2 unchecked unchecks and disables Check3";
    EnableWindow(check2, FALSE);
}

TEST_F(Form1AtStart, EndsTheProcessWhenTheWindowIsClosed) {
    PostMessageW(Form().Window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Form().ExitCode(10000), 0);
}

// ---- The form worked step by step, as a user works it.

// What the last step's message box showed before it was closed.
struct SeenBox {
    std::wstring Text;
    int Buttons = 0;
    bool Icon = false;
    std::wstring Button;
    int TextWidth = 0; // of the box's text control, in pixels
    UINT Dpi = 96;
};

struct Session {
    const RunningForm& Form;
    SeenBox Box;
    DWORD DropEffect = DROPEFFECT_NONE; // the last effect a drag showed, which sets its cursor
};

using Action = std::function<testing::AssertionResult(Session&)>;
using Expectation = std::function<testing::AssertionResult(Session&)>;

struct Step {
    const char* What;
    Action Do;
    std::vector<Expectation> Expect;
    const wchar_t* Screenshot = nullptr; // of the state the step leaves
};

void PrintTo(const Step& step, std::ostream* out) {
    *out << step.What;
}

std::wstring StatusOf(const RunningForm& form) {
    return form.Text(ControlId::StatusLine);
}

// Actions.

// Opens the Open dialog with `opener` (Command1 or Command2 clicked, Text1 or Text2 double
// clicked) and chooses `file` in the folder, or cancels when it is empty.
Action Pick(ControlId opener, std::wstring file, const wchar_t* screenshot = nullptr) {
    return [=](Session& session) {
        const HWND control = session.Form.Item(opener);
        const bool box = opener == ControlId::Text1 || opener == ControlId::Text2;
        const bool upSide = opener == ControlId::Command1 || opener == ControlId::Text1;
        return session.Form.AnswerOpenDialog(
            [control, box] {
                if (box) {
                    PostMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
                } else {
                    Click(control);
                }
            },
            upSide ? L"上り側ファイルの選択" : L"下り側ファイルの選択",
            file.empty() ? file : InFolder(file), screenshot);
    };
}

// Clicks `button` and gives the form a moment to act on it.
Action ClickAndWait(ControlId button) {
    return [=](Session& session) {
        Click(session.Form.Item(button));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return testing::AssertionSuccess();
    };
}

Action Press(ControlId control, WPARAM key) {
    return [=](Session& session) {
        SendMessageW(session.Form.Item(control), WM_KEYDOWN, key, 0);
        return testing::AssertionSuccess();
    };
}

// Return on `button`, given the focus first.
Action ReturnOn(ControlId button) {
    return [=](Session& session) {
        SetFocus(session.Form.Item(button));
        PostMessageW(session.Form.Item(button), WM_KEYDOWN, VK_RETURN, 0);
        return testing::AssertionSuccess();
    };
}

// 併合, with the status line emptied first so that the next one is the merge's.
Action Merge() {
    return [](Session& session) {
        SetWindowTextW(session.Form.Item(ControlId::StatusLine), L"");
        Click(session.Form.Item(ControlId::Command3));
        return testing::AssertionSuccess();
    };
}

// 併合, and the message box `title` that it shows: what it says is kept, and OK closes it.
Action MergeAnsweringBox(std::wstring title, const wchar_t* screenshot = nullptr) {
    return [=](Session& session) {
        session.Box = {};
        Click(session.Form.Item(ControlId::Command3));
        const HWND box = WaitForDialog(session.Form.ProcessId(), title);
        if (box == nullptr) {
            return testing::AssertionFailure() << "no box \"" << Utf8(title) << "\" came";
        }
        const BoxParts parts = PartsOf(box);
        RECT text{};
        GetClientRect(GetDlgItem(box, 0xFFFF), &text);
        session.Box = {TextOf(GetDlgItem(box, 0xFFFF)),
                       parts.Buttons,
                       parts.Icon != nullptr,
                       parts.Button != nullptr ? TextOf(parts.Button) : std::wstring(),
                       text.right,
                       GetDpiForWindow(session.Form.Window)};
        if (screenshot != nullptr) {
            SaveScreen(screenshot);
        }
        if (parts.Button != nullptr) {
            Click(parts.Button);
        } else {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        if (!WaitFor([box] { return !IsWindow(box); })) {
            return testing::AssertionFailure() << "OK does not close the box";
        }
        return testing::AssertionSuccess();
    };
}

Action Remove(std::wstring file) {
    return [=](Session&) {
        DeleteFileW(InFolder(file).c_str());
        return testing::AssertionSuccess();
    };
}

// A data object that carries file names as CF_HDROP, as the file manager's does.
class FilesDataObject final : public ComObject<IDataObject, IID_IDataObject> {
public:
    explicit FilesDataObject(std::vector<std::wstring> files) : files_(std::move(files)) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) {
            return DV_E_FORMATETC;
        }
        std::wstring names;
        for (const std::wstring& file : files_) {
            names += file;
            names += L'\0';
        }
        names += L'\0';
        const SIZE_T size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        auto* const drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::copy(names.begin(), names.end(),
                  reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES)));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK
                                                                               : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    std::vector<std::wstring> files_;
};

// A drag that lets go after a few of the drag loop's turns, wherever it is, and keeps the last
// effect the target answered, which chose the cursor.
class LettingGoDropSource final : public ComObject<IDropSource, IID_IDropSource> {
public:
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
        return ++turns_ >= 5 ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
        LastEffect = effect;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

    DWORD LastEffect = DROPEFFECT_NONE;

private:
    int turns_ = 0;
};

// Drags `files` of the folder (the folder itself for "") from this program onto the middle of
// `box`, with OLE drag and drop as the file manager does, and lets go there.
Action DragOnto(ControlId box, std::vector<std::wstring> files) {
    return [=](Session& session) {
        std::vector<std::wstring> paths;
        for (const std::wstring& file : files) {
            paths.push_back(file.empty() ? Given.Folder : InFolder(file));
        }
        SetForegroundWindow(session.Form.Window);
        RECT place{};
        GetWindowRect(session.Form.Item(box), &place);
        SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto* const data = new FilesDataObject(paths);
        auto* const source = new LettingGoDropSource();
        // A drag that never ends would hold every test after it.
        std::atomic<bool> ended{false};
        std::thread watchdog([&ended] {
            for (int i = 0; i < 300 && !ended; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!ended) {
                std::fprintf(stderr, "the drag did not end\n");
                std::_Exit(1);
            }
        });
        DWORD effect = DROPEFFECT_NONE;
        const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
        ended = true;
        watchdog.join();
        // Off the form, so that the box's tool tip, shown where the drag ended, hides again.
        SetCursorPos(place.right + 400, place.bottom + 300);
        session.DropEffect = source->LastEffect;
        data->Release();
        source->Release();
        if (result != DRAGDROP_S_DROP && result != DRAGDROP_S_CANCEL) {
            return testing::AssertionFailure() << "DoDragDrop failed: " << std::hex << result;
        }
        return testing::AssertionSuccess();
    };
}

Action Copy(std::wstring from, std::wstring to) {
    return [=](Session&) {
        return CopyFileW(InFolder(from).c_str(), InFolder(to).c_str(), FALSE)
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << "cannot copy " << Utf8(from);
    };
}

// Each of `actions` in turn, up to the first that fails.
Action Then(std::vector<Action> actions) {
    return [=](Session& session) {
        for (const Action& action : actions) {
            if (const testing::AssertionResult done = action(session); !done) {
                return done;
            }
        }
        return testing::AssertionSuccess();
    };
}

// Expectations. Those on texts wait a little for the text to come.

Expectation TextIs(ControlId control, std::wstring expected) {
    return [=](Session& session) {
        WaitFor([&] { return session.Form.Text(control) == expected; }, 3000);
        return Same(session.Form.Text(control), expected) << " in control " << int(control);
    };
}

Expectation TextHolds(ControlId control, std::wstring part) {
    return [=](Session& session) {
        WaitFor([&] { return session.Form.Text(control).find(part) != std::wstring::npos; }, 3000);
        return session.Form.Text(control).find(part) != std::wstring::npos
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << "control " << int(control) << " reads \""
                                                 << Utf8(session.Form.Text(control)) << "\"";
    };
}

// Also for the end of a merge, which may take longer.
Expectation StatusIs(std::wstring expected) {
    return [=](Session& session) {
        WaitFor([&] { return StatusOf(session.Form) == expected; });
        return Same(StatusOf(session.Form), expected) << " in the status line";
    };
}

Expectation StatusStartsWith(std::wstring start) {
    return [=](Session& session) {
        if (WaitFor([&] { return StatusOf(session.Form).starts_with(start); })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "the status line reads \"" << Utf8(StatusOf(session.Form)) << "\", not \""
               << Utf8(start) << "…\"";
    };
}

Expectation StatusEndsWith(std::wstring end) {
    return [=](Session& session) {
        if (WaitFor([&] { return StatusOf(session.Form).ends_with(end); })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "the status line reads \"" << Utf8(StatusOf(session.Form)) << "\"";
    };
}

// The name `whole` in `control` cut in its middle with "…", keeping some of each end.
Expectation LosesItsMiddle(ControlId control, std::wstring whole) {
    return [=](Session& session) {
        const std::wstring shown = session.Form.Text(control);
        const std::size_t cut = shown.find(L'…');
        if (cut != std::wstring::npos && cut >= 3 && shown.size() - cut > 5 &&
            whole.starts_with(shown.substr(0, cut)) && whole.ends_with(shown.substr(cut + 1))) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "control " << int(control) << " shows \"" << Utf8(shown) << "\"";
    };
}

Expectation FocusOn(ControlId control) {
    return [=](Session& session) {
        const auto [back, where] = session.Form.FocusComesBackTo(control);
        return back ? testing::AssertionSuccess() : testing::AssertionFailure() << where;
    };
}

// The tool tip at the corner of `control` holds each of `parts` and none of `absent`.
Expectation ToolTipHolds(ControlId control, std::vector<std::wstring> parts,
                         std::vector<std::wstring> absent = {}) {
    return [=](Session& session) {
        const std::wstring tip = session.Form.ToolTipAt(session.Form.Item(control), POINT{4, 4});
        const auto in = [&tip](const std::wstring& part) {
            return tip.find(part) != std::wstring::npos;
        };
        if (std::all_of(parts.begin(), parts.end(), in) &&
            std::none_of(absent.begin(), absent.end(), in)) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "the tool tip of control " << int(control) << " reads \"" << Utf8(tip) << "\"";
    };
}

Expectation SameBytes(std::wstring file, std::wstring expected) {
    return [=](Session&) {
        return ReadBytes(InFolder(file)) == ReadBytes(InFolder(expected))
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure()
                         << Utf8(file) << " does not hold the bytes of " << Utf8(expected);
    };
}

Expectation FileExists(std::wstring file, bool exists = true) {
    return [=](Session&) {
        return Exists(InFolder(file)) == exists ? testing::AssertionSuccess()
                                                : testing::AssertionFailure()
                                                      << Utf8(file)
                                                      << (exists ? " is missing" : " was written");
    };
}

Expectation NoFile(std::wstring file) {
    return FileExists(std::move(file), false);
}

// No dialog or message box of the form's is open, a moment after the step.
Expectation NoBoxOpen() {
    return [](Session& session) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return FindTopLevel(session.Form.ProcessId(), L"#32770", L"") == nullptr
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << "a box is open";
    };
}

// The drag showed the copying cursor (DROPEFFECT_COPY) or the refusing one (DROPEFFECT_NONE).
Expectation DropEffectIs(DWORD expected) {
    return [=](Session& session) {
        return session.DropEffect == expected ? testing::AssertionSuccess()
                                              : testing::AssertionFailure()
                                                    << "the drag's effect was "
                                                    << session.DropEffect << ", not " << expected;
    };
}

// The step's box starts with `start` and holds each of `parts`, wherever the program broke its
// lines.
Expectation BoxSays(std::wstring start, std::vector<std::wstring> parts = {}) {
    return [=](Session& session) {
        std::wstring text = session.Box.Text;
        std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
        if (text.starts_with(start) &&
            std::all_of(parts.begin(), parts.end(), [&text](const std::wstring& part) {
                return text.find(part) != std::wstring::npos;
            })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the box says \"" << Utf8(text) << "\"";
    };
}

// The step's box draws its text in the lines the program broke it into, none broken again: laid
// out by DrawText with word breaks at the width of the box's text, it is no higher than its lines
// without them; and none of them begins with 、。）」 or ends with （「.
testing::AssertionResult KeepsItsLines(const std::wstring& text, int textWidth, UINT dpi) {
    const MessageFont font(dpi);
    RECT wrapped{0, 0, textWidth, 0};
    RECT whole{0, 0, 0, 0};
    DrawTextW(font.Dc(), text.c_str(), -1, &wrapped,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    DrawTextW(font.Dc(), text.c_str(), -1, &whole, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
    if (wrapped.bottom != whole.bottom) {
        return testing::AssertionFailure()
               << "the box breaks its lines again: " << wrapped.bottom << " pixels high, not "
               << whole.bottom << ", for \"" << Utf8(text) << "\"";
    }
    return LinesKeepTheMarksRule(text);
}

Expectation BoxKeepsItsLines() {
    return [](Session& session) {
        return KeepsItsLines(session.Box.Text, session.Box.TextWidth, session.Box.Dpi);
    };
}

// A warning's box: its icon and one button, OK.
Expectation BoxIsAWarning() {
    return [](Session& session) {
        const SeenBox& box = session.Box;
        if (box.Icon && box.Buttons == 1 && box.Button == L"OK") {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << (box.Icon ? "an icon, " : "no icon, ") << box.Buttons
                                           << " buttons, \"" << Utf8(box.Button) << "\"";
    };
}

Expectation ExitsWith(long status) {
    return [=](Session& session) {
        const long code = session.Form.ExitCode(10000);
        return code == status ? testing::AssertionSuccess()
                              : testing::AssertionFailure() << "the process ended with " << code;
    };
}

const std::wstring LongName = L"とても長い名前の時刻表ファイル_2024年度改正_上り線_第1版_確認済み";
const std::wstring AlikeName = L"函館本線_2026年3月改正_区間";
const std::wstring PickFirst = L"上り側ファイルを選んでください";
const std::wstring Overridden = L"北\u202Egpj";

// In order: each step starts where the one before left the form.
const Step Steps[] = {
    {"the first dialog ever shown, cancelled, changes nothing",
     Pick(ControlId::Command1, L""),
     {TextIs(ControlId::Text1, L""), StatusIs(PickFirst), FocusOn(ControlId::Command1)}},
    {"併合 before a pick does nothing visible",
     ClickAndWait(ControlId::Command3),
     {NoBoxOpen(), StatusIs(PickFirst), NoFile(L"_.jvt")}},
    {"Command1 picks the up side and the status line names the output",
     Pick(ControlId::Command1, L"北線ソ.jvt", L"02-open-dialog"),
     {TextIs(ControlId::Text1, L"北線ソ.jvt"),
      StatusIs(L"書き出し先：北線ソ_.jvt\r\n次は下り側ファイルか「併合」"),
      FocusOn(ControlId::Command1)}},
    {"a double click on Text2 picks the down side and leaves the output",
     Pick(ControlId::Text2, L"south.jvt"),
     {TextIs(ControlId::Text2, L"south.jvt"),
      StatusIs(L"書き出し先：北線ソ_.jvt\r\n「併合」で作成します")}},
    {"two files dragged onto Text2 get the refusing cursor; let go over it, they change nothing "
     "and the status line says why",
     DragOnto(ControlId::Text2, {L"south.jvt", L"broken.jvt"}),
     {DropEffectIs(DROPEFFECT_NONE), TextIs(ControlId::Text2, L"south.jvt"),
      StatusIs(L"複数のファイルは選べません\r\n一つずつドロップしてください")},
     L"03a-refused-drop"},
    {"a folder dragged onto Text1 is refused too",
     DragOnto(ControlId::Text1, {L""}),
     {DropEffectIs(DROPEFFECT_NONE), TextIs(ControlId::Text1, L"北線ソ.jvt"),
      StatusIs(L"フォルダーは選べません\r\nファイルをドロップしてください")}},
    {"one file dropped on Text2 gets the copying cursor, and the box takes it",
     DragOnto(ControlId::Text2, {L"south.jvt"}),
     {DropEffectIs(DROPEFFECT_COPY), TextIs(ControlId::Text2, L"south.jvt"),
      StatusIs(L"書き出し先：北線ソ_.jvt\r\n「併合」で作成します")}},
    {"cancels keep each side's choice: nothing is taken over from the other picker",
     Then({Pick(ControlId::Command2, L""), Pick(ControlId::Text1, L"")}),
     {TextIs(ControlId::Text1, L"北線ソ.jvt"), TextIs(ControlId::Text2, L"south.jvt")},
     L"03-picked"},
    {"併合 merges both into the Linux build's bytes",
     Merge(),
     {StatusIs(L"作成：北線ソ_.jvt\r\n駅7 下り3 上り3"),
      SameBytes(L"北線ソ_.jvt", L"expected-both.jvt")},
     L"04-merged"},
    {"Delete in Text2 empties it, and the status line says that the next merge replaces the "
     "file the last one wrote",
     Press(ControlId::Text2, VK_DELETE),
     {TextIs(ControlId::Text2, L""),
      StatusIs(L"書き出し先：北線ソ_.jvt\r\n既にあるファイルを置き換えます")},
     L"04a-will-replace"},
    {"Return on the focused 併合 merges the up side alone, and says it replaced the file",
     ReturnOn(ControlId::Command3),
     {StatusStartsWith(L"北線ソ_.jvt を置き換えました\r\n駅"),
      SameBytes(L"北線ソ_.jvt", L"expected-up.jvt")},
     L"04b-replaced"},
    {"Delete in Text1 empties it, and the status line asks for the up side",
     Press(ControlId::Text1, VK_DELETE),
     {TextIs(ControlId::Text1, L""), StatusIs(PickFirst)}},
    {"併合 without the up side does nothing, though the output path stays",
     Then({Remove(L"北線ソ_.jvt"), ClickAndWait(ControlId::Command3)}),
     {NoFile(L"北線ソ_.jvt"), StatusIs(PickFirst)}},
    {"a long name loses its middle in Text1 and in the status line",
     Pick(ControlId::Command1, LongName + L".jvt"),
     {LosesItsMiddle(ControlId::Text1, LongName + L".jvt"),
      [](Session& session) {
          const std::wstring status = StatusOf(session.Form);
          return status.starts_with(L"書き出し先：とても") &&
                         status.find(L'…') != std::wstring::npos &&
                         status.ends_with(L"_.jvt\r\n次は下り側ファイルか「併合」")
                     ? testing::AssertionSuccess()
                     : testing::AssertionFailure()
                           << "the status line reads \"" << Utf8(status) << "\"";
      }}},
    {"the long-named file merges into its whole name",
     Merge(),
     {StatusStartsWith(L"作成："), FileExists(LongName + L"_.jvt")},
     L"05-long-name"},
    {"two long names alike but for their middles keep, in their boxes, where they differ",
     Then({Pick(ControlId::Command1, AlikeName + L"A_確認済み.jvt"),
           Pick(ControlId::Command2, AlikeName + L"B_確認済み.jvt")}),
     {TextHolds(ControlId::Text1, L"区間A"), TextHolds(ControlId::Text2, L"区間B"),
      ToolTipHolds(ControlId::Text1, {AlikeName + L"A_確認済み.jvt"}, {}),
      ToolTipHolds(ControlId::Text2, {AlikeName + L"B_確認済み.jvt"}, {})},
     L"05a-names-apart"},
    {"a station past the limit: the box says which station of all the files' it would be and "
     "the limit, its lines as the program broke them; the status line says it in few words",
     Then({Pick(ControlId::Command1, L"many.jvt"), Press(ControlId::Text2, VK_DELETE),
           MergeAnsweringBox(L"容量超過", L"05b-capacity-box")}),
     {BoxSays(L"上り側ファイルを併合できません",
              {L"500 を超えます", L"502 行目", L"すべてのファイルを合わせて", L"501 番目の駅です"}),
      BoxKeepsItsLines(), StatusIs(L"併合できませんでした\r\n駅が合計で 500 を超えます"),
      NoFile(L"many_.jvt")}},
    {"a right-to-left override in a name shows as U+FFFD in Text1, the status line and their "
     "tool tips",
     Then({Copy(L"北線ソ.jvt", Overridden + L".jvt"),
           Pick(ControlId::Command1, Overridden + L".jvt")}),
     {TextIs(ControlId::Text1, L"北\uFFFDgpj.jvt"),
      StatusIs(L"書き出し先：北\uFFFDgpj_.jvt\r\n次は下り側ファイルか「併合」"),
      ToolTipHolds(ControlId::Text1, {L"\uFFFD"}, {L"\u202E"}),
      ToolTipHolds(ControlId::StatusLine, {L"\uFFFD"}, {L"\u202E"})}},
    {"the file with the override merges into its own name",
     Merge(),
     {StatusStartsWith(L"作成：北\uFFFDgpj_.jvt"), FileExists(Overridden + L"_.jvt")}},
    {"a format warning in the up side: its box, then the partial file, the down side not read",
     Then({Pick(ControlId::Text1, L"broken.jvt"), Pick(ControlId::Command2, L"south.jvt"),
           MergeAnsweringBox(L"ファイル異常", L"06-warning")}),
     {BoxSays(L"上り側ファイルが異常です", {L"broken.jvt", L"1 行目"}), BoxIsAWarning(),
      StatusIs(L"警告：broken_.jvt を途中まで作成\r\n（上り側 1 行目、下り側は未読）"),
      SameBytes(L"broken_.jvt", L"expected-broken.jvt"), FocusOn(ControlId::Command3)},
     L"07-after-warning"},
    {"the same merged again: its box, and the status line says the file was replaced",
     MergeAnsweringBox(L"ファイル異常"),
     // A long name loses its middle beside the longest of the fixed texts.
     {StatusStartsWith(L"警告：brok"),
      StatusEndsWith(L".jvt を途中まで置き換え\r\n（上り側 1 行目、下り側は未読）")},
     L"07b-replaced-after-warning"},
    {"three warnings come in one box, the first and how many more; the status line tells where "
     "the down side's format error cut the merge",
     Then({Pick(ControlId::Command1, L"long.jvt"), Pick(ControlId::Command2, L"badlong.jvt"),
           MergeAnsweringBox(L"ファイル異常", L"07a-warnings-in-one-box")}),
     {BoxSays(L"上り側ファイルが異常です",
              {L"6 行目：101,x,0,0,600,605,610", L"ほかに 2 件の警告があります"}),
      StatusIs(L"警告：long_.jvt を途中まで作成\r\n（下り側 7 行目）"), NoBoxOpen()}},
    {"a file not in code page 932: nothing written, the reason in few words in the status line "
     "and whole in its tool tip",
     Then({Pick(ControlId::Command1, L"utf8.jvt"), MergeAnsweringBox(L"文字コードエラー")}),
     {StatusIs(L"併合できませんでした\r\n上り側は UTF-8 のようです"),
      ToolTipHolds(ControlId::StatusLine,
                   {L"上り側ファイルはコードページ 932 のテキストではありません", L"utf8.jvt"}),
      NoFile(L"utf8_.jvt")},
     L"08-after-failure"},
    {"the earlier merged file picked as the down side: the status line says at once that the "
     "merge would write over it",
     Then({Copy(L"south.jvt", L"北線ソ_.jvt"), Pick(ControlId::Command1, L"北線ソ.jvt"),
           Pick(ControlId::Command2, L"北線ソ_.jvt")}),
     {StatusIs(L"書き出せません：北線ソ_.jvt\r\n下り側と同じファイルです")},
     L"08b-output-is-an-input"},
    {"and 併合 shows the refusal, not as a write error, with advice the window can follow, "
     "its lines as the program broke them; nothing is written",
     MergeAnsweringBox(L"書き出し中止", L"08c-refusal-box"),
     {BoxSays(L"出力ファイルが下り側ファイルと同じです", {L"下り側には別のファイルを選ぶか"}),
      BoxKeepsItsLines(), StatusIs(L"併合できませんでした\r\n下り側と同じファイルです"),
      SameBytes(L"北線ソ_.jvt", L"south.jvt")}},
    {"終了 ends the program at once", ClickAndWait(ControlId::Command4), {ExitsWith(0)}},
};

class Form1Steps : public testing::TestWithParam<Step> {
protected:
    static void SetUpTestSuite() { form_ = std::make_unique<RunningForm>(Given.Program); }
    static void TearDownTestSuite() { form_.reset(); }

    static std::unique_ptr<RunningForm> form_;
};

std::unique_ptr<RunningForm> Form1Steps::form_;

TEST_P(Form1Steps, DoesWhatItsRowSays) {
    ASSERT_NE(form_->Window, nullptr) << "jvtmerge.exe shows no window";
    const Step& step = GetParam();
    Session session{*form_, {}};
    ASSERT_TRUE(step.Do(session));
    for (const Expectation& expectation : step.Expect) {
        EXPECT_TRUE(expectation(session));
    }
    if (step.Screenshot != nullptr) {
        SaveScreen(step.Screenshot);
    }
}

INSTANTIATE_TEST_SUITE_P(AsAUserWorksTheForm, Form1Steps, testing::ValuesIn(Steps));

// ---- jvtmerge-cli.exe.

// jvtmerge-cli.exe run in `folder` with `arguments`; returns its exit status. Unless `newConsole`
// gives it a console of its own, its stdout and stderr both go to `outputFile`.
long RunCli(const std::wstring& cli, const std::wstring& folder, const std::wstring& arguments,
            bool newConsole, const std::wstring& outputFile,
            const std::function<void(DWORD)>& whileRunning) {
    // The TRUE makes the file's handle inheritable. Together with the inherit argument of
    // CreateProcessW below, this lets the child use it as its output.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE error = INVALID_HANDLE_VALUE;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!newConsole) {
        error = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = INVALID_HANDLE_VALUE;
        // Both streams get the same handle and so share one position in the file: what is written
        // to one follows what was written to the other, and neither overwrites the other.
        // CREATE_ALWAYS above empties the file, so nothing from an earlier run is read back.
        startup.hStdOutput = error;
        startup.hStdError = error;
    }
    // The arguments are added as they stand, so a caller has to quote them itself, as the calls in
    // CheckCli do for names in Japanese.
    std::wstring command = L"\"" + cli + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(cli.c_str(), command.data(), nullptr, nullptr, newConsole ? FALSE : TRUE,
                        newConsole ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW, nullptr, folder.c_str(),
                        &startup, &process)) {
        return -1;
    }
    // Runs on this thread between the start and the wait. A program that stops at a message box
    // ends only if this callback closes the box; otherwise the wait below runs its full 15
    // seconds.
    whileRunning(process.dwProcessId);
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        // Reported for a program that had to be ended by force. The callers expect 1, 2 or 3, so
        // it fails their checks.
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

// Redirected to one file, as `> log.txt 2>&1` has it, stderr and stdout share one encoding: the
// ANSI code page when it holds the messages (so that `type` shows them), else UTF-8.
TEST(CliRedirected, WritesStdoutAndStderrInOneEncodingWithCrLf) {
    const struct {
        const char* What;
        const wchar_t* Arguments;
        long Status;
        const wchar_t* Output;
    } runs[] = {
        {"a missing input", L"\"無いソ.jvt\"", 3,
         L"jvtmerge-cli: 上り側ファイルを読み込めません\nファイル：無いソ.jvt\n"
         L"理由：ファイルまたはフォルダーがありません\n"},
        {"a format warning on stderr and the -v line on stdout",
         L"-v \"北線ソ.jvt\" broken.jvt -o \"ログ.jvt\"", 1,
         L"jvtmerge-cli: 下り側ファイルが異常です\nファイル：broken.jvt\n"
         L"1 行目：（空行）\n理由：見出しの来るところに空行があります（ファイル"
         L"が空行で始まっているか、セクションの後に空行が二つ続いています）\n"
         L"jvtmerge-cli: ログ.jvt に、下り側ファイルの 1 行目の前までを書き出し"
         L"ました\n"
         L"jvtmerge-cli: ログ.jvt を書き出しました（駅 3、下り列車 2 本、上り"
         L"列車 1 本）\n"},
    };
    std::printf("the ANSI code page: %u\n", GetACP());
    const UINT codePage = RedirectedBytes(L"表") == Utf8(L"表") ? CP_UTF8 : GetACP();
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(runs[i].What);
        const std::wstring output = InFolder(L"output-" + std::to_wstring(i) + L".txt");
        EXPECT_EQ(RunCli(Given.Cli, Given.Folder, runs[i].Arguments, false, output, [](DWORD) {}),
                  runs[i].Status);
        EXPECT_EQ(ReadBytes(output), RedirectedBytes(runs[i].Output))
            << "in code page " << codePage << " with CR LF line ends";
    }
}

// Started alone, as from Explorer, without arguments: the usage in a message box.
TEST(CliAlone, ShowsItsUsageInABoxThatFitsTheScreen) {
    std::wstring usage;
    int textWidth = 0;
    UINT dpi = 96;
    RECT boxPlace{};
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const long alone = RunCli(Given.Cli, Given.Folder, L"", true, {}, [&](DWORD process) {
        const HWND box = WaitForDialog(process, L"jvtmerge-cli");
        if (box == nullptr) {
            return;
        }
        usage = TextOf(GetDlgItem(box, 0xFFFF));
        RECT text{};
        GetClientRect(GetDlgItem(box, 0xFFFF), &text);
        textWidth = text.right;
        dpi = GetDpiForWindow(box);
        GetWindowRect(box, &boxPlace);
        SaveScreen(L"09-cli-usage");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(usage.find(L"コマンド プロンプトや\nPowerShell") != std::wstring::npos &&
                usage.find(L"jvtmerge.exe") != std::wstring::npos &&
                usage.find(L"\n使い方：jvtmerge-cli [オプション]\n上り側ファイル") !=
                    std::wstring::npos &&
                usage.find(L"\n[-o 出力ファイル]") != std::wstring::npos &&
                usage.find(L"--same-train-number") == std::wstring::npos)
        << "it says where to run it, names the window program and gives the first form of the "
           "command (\""
        << Utf8(usage) << "\")";
    EXPECT_TRUE(KeepsItsLines(usage, textWidth, dpi));
    EXPECT_TRUE(boxPlace.right > boxPlace.left && boxPlace.left >= workArea.left &&
                boxPlace.top >= workArea.top && boxPlace.right <= workArea.right &&
                boxPlace.bottom <= workArea.bottom)
        << "the usage box " << Describe(boxPlace) << " fits the screen's work area "
        << Describe(workArea);
    EXPECT_EQ(alone, 2) << "the usage error's status";
}

// ---- Memory running out.

// From a program that prepares for emergencies as jvtmerge.exe does and then runs out of memory
// while it reads the up side.
TEST(OutOfMemory, IsSaidInASystemModalStopBoxAndEndsTheProgramWithNothingWritten) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program =
        program.substr(0, program.find_last_of(L'\\') + 1) + L"win32_out_of_memory_program.exe";
    const std::wstring upSide = InFolder(L"broken.jvt");
    const std::string before = ReadBytes(InFolder(L"broken_.jvt"));
    std::wstring command = L"\"" + program + L"\" \"" + upSide + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << "the out-of-memory program does not start";
    const HWND box = WaitForDialog(process.dwProcessId, L"メモリ不足");
    EXPECT_NE(box, nullptr) << "no box \"メモリ不足\"";
    if (box != nullptr) {
        EXPECT_TRUE(
            Same(TextOf(GetDlgItem(box, 0xFFFF)), L"メモリが足りません\nファイル：" + upSide))
            << "the box names the file the run was reading";
        EXPECT_NE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST, 0)
            << "the box is system-modal: above every window";
        const BoxParts parts = PartsOf(box);
        EXPECT_EQ(parts.Buttons, 1);
        // The stop icon is the red one: the exclamation mark is yellow, the others blue.
        int red = 0;
        int pixels = 0;
        if (parts.Icon != nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            RECT place{};
            GetWindowRect(parts.Icon, &place);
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
        EXPECT_TRUE(parts.Icon != nullptr && red * 4 > pixels)
            << "the stop icon: " << red << " of " << pixels << " pixels red";
        EXPECT_TRUE(parts.Button != nullptr && TextOf(parts.Button) == L"OK");
        SaveScreen(L"09-out-of-memory");
        if (parts.Button != nullptr) {
            Click(parts.Button);
        }
    }
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 3u) << "closed, the box ends the program with a merge's status for nothing "
                           "written";
    EXPECT_EQ(ReadBytes(InFolder(L"broken_.jvt")), before) << "and the output is as it was";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: win32_window_test [GOOGLETEST OPTIONS] JVTMERGE_EXE "
                             "JVTMERGE_CLI_EXE FOLDER [SCREENSHOTS]\n");
        return 2;
    }
    Given = {argv[1], argv[2], argv[3], argc > 4 ? argv[4] : L""};
    // Pixels as they are on the screen, whatever its DPI, as jvtmerge.exe itself sees them.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // For the drags it starts, as the file manager does.
    OleInitialize(nullptr);
    return RUN_ALL_TESTS();
}
