// The conversions, on WideCharToMultiByte and MultiByteToWideChar.
#include "windows_text.h"

namespace jvtmerge::win32 {

std::string Narrow(UINT codePage, DWORD flags, std::wstring_view text) {
    // The Windows call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The first call, with no buffer, only measures. As the length is passed explicitly, no
    // terminating null is counted or written, and `out` has exactly the converted size.
    const int length =
        WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // Measures in UTF-16 units, not characters: one beyond U+FFFF takes two.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

} // namespace jvtmerge::win32
