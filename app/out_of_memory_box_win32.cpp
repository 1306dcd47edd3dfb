// The out-of-memory box of jvtmerge.exe: its texts are converted into storage of its own.
#include "out_of_memory_box.h"

#include "jvtmerge/merge_problem.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>

namespace jvtmerge::win32 {

namespace {

// `text` as UTF-16 in `out`, cut to fit and ended with a null.
template <std::size_t Size> void ConvertInto(std::string_view text, wchar_t (&out)[Size]) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           out, static_cast<int>(Size - 1));
    out[length > 0 ? length : 0] = L'\0';
}

// A message names at most one path, of at most 32767 characters.
wchar_t Text[33000];
wchar_t Title[64];

} // namespace

void ShowOutOfMemoryBox(std::string_view text) {
    ConvertInto(text, Text);
    ConvertInto(OutOfMemoryTitle, Title);
    MessageBoxW(nullptr, Text, Title, MB_OK | MB_SYSTEMMODAL | MB_ICONHAND);
}

} // namespace jvtmerge::win32
