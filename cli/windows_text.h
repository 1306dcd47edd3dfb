// Text between UTF-16 and the code pages on Windows, for the command line and for the test that
// reads what it writes.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <string_view>

namespace jvtmerge::win32 {

// `text` in `codePage`, with WideCharToMultiByte's `flags`. What is not valid, or what the code
// page lacks, becomes a replacement character rather than fail the conversion.
std::string Narrow(UINT codePage, DWORD flags, std::wstring_view text);

// UTF-8 `text` as UTF-16, its invalid bytes as U+FFFD.
std::wstring FromUtf8(std::string_view text);

} // namespace jvtmerge::win32
