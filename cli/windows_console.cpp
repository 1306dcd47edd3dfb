// The command line's arguments and console output on Windows.
#include "windows_console.h"

#include "display_width.h"
#include "windows_text.h"

#include "jvtmerge/merge.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge::cli {

namespace {

using win32::FromUtf8;
using win32::Narrow;

// The arguments after the program's name, converted from UTF-16 to UTF-8: a name that cannot be
// converted then reads as a file that does not exist.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(Narrow(CP_UTF8, 0, argv[i]));
    }
    return arguments;
}

// The code page of redirected output for the whole run.
UINT RedirectedCodePage = CP_UTF8;

// True when `codePage` has a character of its own for each in `text`: none is replaced by the
// default character, nor by a look-alike.
bool CodePageHolds(UINT codePage, std::wstring_view text) {
    if (codePage == CP_UTF8 || text.empty()) {
        return true;
    }
    BOOL lacking = FALSE;
    const int length =
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, &lacking);
    return length > 0 && !lacking;
}

bool WriteAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// True when the program has its console to itself, as when Explorer started it: a console that
// closes as soon as the program ends.
bool OwnsConsoleAlone() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

} // namespace

void ChooseRedirectedEncoding(std::string_view texts) {
    const UINT codePage = GetACP();
    RedirectedCodePage = CodePageHolds(codePage, FromUtf8(texts)) ? codePage : CP_UTF8;
}

bool WriteUtf8(std::FILE* stream, std::string_view text) {
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return false;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = FromUtf8(text);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                             nullptr) &&
               written == wide.size();
    }
    // Straight to the handle, past the C runtime's text mode, which would add a "\r" of its own.
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    if (RedirectedCodePage == CP_UTF8) {
        return WriteAll(handle, lines);
    }
    // No best-fit look-alikes: the choice of the code page has made sure that none is needed.
    return WriteAll(handle, Narrow(RedirectedCodePage, WC_NO_BEST_FIT_CHARS, FromUtf8(lines)));
}

std::string UsageBoxText(std::string_view usage) {
    // The first form of the command with its continued lines ("    [-o ...]"), broken at its
    // spaces into lines short enough that the box, which would break them anywhere, breaks none.
    constexpr std::size_t Room = 40;
    std::string form;
    std::string line;
    const auto take = [&](std::string_view words) {
        for (std::size_t start = 0; start < words.size();) {
            std::size_t end = words.find(' ', start);
            // A bracket holds its words together: "[下り側ファイル ...]".
            if (words[start] == '[') {
                end = words.find(']', start);
                end = end == std::string_view::npos ? end : end + 1;
            }
            const std::string_view word = words.substr(start, end - start);
            if (!line.empty() && DisplayWidth(line) + 1 + DisplayWidth(word) > Room) {
                form += line + "\n";
                line.clear();
            }
            if (!line.empty()) {
                line += ' ';
            }
            line += word;
            start = end == std::string_view::npos ? end : words.find_first_not_of(' ', end);
        }
    };
    take(usage.substr(0, usage.find('\n')));
    for (std::size_t at = usage.find('\n'); at != std::string_view::npos;) {
        const std::size_t next = usage.find('\n', at + 1);
        const std::string_view text = usage.substr(at + 1, next - at - 1);
        const std::size_t words = text.find_first_not_of(' ');
        if (words == 0 || words == std::string_view::npos || text[words] != '[') {
            break;
        }
        take(text.substr(words));
        at = next;
    }
    form += line;
    return "jvtmerge-cli.exe は、コマンド プロンプトや\n"
           "PowerShell から使うプログラムです。\n"
           "ウィンドウで併合するときは、\n"
           "jvtmerge.exe を起動してください。\n\n" +
           form +
           "\n\nコマンド プロンプトで jvtmerge-cli --help と\n"
           "入力すると、詳しい使い方を表示します。";
}

int RunOrShowUsage(int argc, wchar_t** argv, std::string_view usage,
                   const std::function<int(const std::vector<std::string>&)>& run) {
    if (argc <= 1 && OwnsConsoleAlone()) {
        // The console, empty and of no use here, would only cover the box.
        ShowWindow(GetConsoleWindow(), SW_HIDE);
        MessageBoxW(nullptr, FromUtf8(UsageBoxText(usage)).c_str(), L"jvtmerge-cli",
                    MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
        return ExitUsage;
    }
    return run(Utf8Arguments(argc, argv));
}

} // namespace jvtmerge::cli
