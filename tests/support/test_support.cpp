// The GoogleTest side of the tests' support: what a program printed, read back and checked for
// its form, and programs run to their end.
#include "test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace jvtmerge::test {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// Measures strictly, then converts: with MB_ERR_INVALID_CHARS a malformed byte makes the length 0,
// which leaves `wide` empty and `valid` false. Empty input also gives length 0, so it is tested
// for apart.
std::wstring WideFrom(unsigned codePage, std::string_view bytes, bool& valid) {
    const int size = static_cast<int>(bytes.size());
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    valid = bytes.empty() || length > 0;
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

// Sets `held` to false when the code page lacks a character of `wide`, since a default character
// put in its place would otherwise pass for text.
std::string Encoded(unsigned codePage, std::wstring_view wide, bool& held) {
    const int size = static_cast<int>(wide.size());
    BOOL lacking = FALSE;
    // For CP_UTF8 the call fails if it is given a used-default flag, so `lacking` stays FALSE
    // there. WC_NO_BEST_FIT_CHARS keeps other code pages from passing off a look-alike as the
    // character itself.
    BOOL* lackingFlag = codePage == CP_UTF8 ? nullptr : &lacking;
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, lackingFlag);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), length, nullptr,
                        lackingFlag);
    held = !lacking && (wide.empty() || length > 0);
    return out;
}

} // namespace

unsigned RedirectedCodePage() {
    bool held = false;
    // Only `held` matters here; the bytes are dropped.
    Encoded(GetACP(), L"上り側ファイルを読み込めません", held);
    return held ? GetACP() : CP_UTF8;
}

std::string RedirectedBytes(std::string_view text, unsigned codePage) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    bool valid = false;
    bool held = false;
    // WideFrom runs first, as an argument, so both flags are set when the check below reads them.
    const std::string bytes = Encoded(codePage, WideFrom(CP_UTF8, lines, valid), held);
    EXPECT_TRUE(valid && held) << "code page " << codePage << " does not hold: " << text;
    return bytes;
}

std::string ReadMessages(const fs::path& path, unsigned codePage) {
    const std::string bytes = ReadBytes(path);
    bool valid = false;
    const std::wstring wide = WideFrom(codePage, bytes, valid);
    EXPECT_TRUE(valid) << "not in code page " << codePage << ": "
                       << ::testing::PrintToString(bytes);
    bool held = false;
    std::string text = Encoded(CP_UTF8, wide, held);
    // Every line ends in CR LF, and no CR stands elsewhere.
    std::string lines;
    // From "a\r\nb" this makes "a\nb": the pre-increment steps over the CR and takes the LF. A
    // lone CR or LF adds a failure but is still kept.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines += text[++i];
            continue;
        }
        EXPECT_FALSE(text[i] == '\n' || text[i] == '\r')
            << "a line end other than CR LF at " << i << ": " << ::testing::PrintToString(bytes);
        lines += text[i];
    }
    return lines;
}

std::string ReadMessages(const fs::path& path) {
    return ReadMessages(path, RedirectedCodePage());
}

#else

std::string ReadMessages(const fs::path& path) {
    return ReadBytes(path);
}

#endif

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& folder) {
    const TemporaryFolder logs;
    ChildOptions options;
    options.WorkingFolder = folder;
    options.StdoutPath = logs / "stdout";
    options.StderrPath = logs / "stderr";
    // Declared after `logs`, `child` is destroyed first, so the program has ended before the
    // folder holding its output is removed.
    ChildProcess child(program, arguments, options);
    ProgramRun run;
    run.Status = child.Wait().Status;
    // Read only after Wait has returned, when the program itself writes no more.
    run.Out = ReadMessages(options.StdoutPath);
    run.Err = ReadMessages(options.StderrPath);
    return run;
}

} // namespace jvtmerge::test
