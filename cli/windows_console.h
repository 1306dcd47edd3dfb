// What the command line needs on Windows only: its arguments as UTF-8, and UTF-8 text written
// so that a console shows it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace jvtmerge::cli {

// The arguments after the program's name, converted from UTF-16 to UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);

// Writes UTF-8 text to stdout or stderr: as UTF-16 through the console when the stream is one
// (whatever its code page), as the UTF-8 bytes themselves, unbuffered and with "\n" line ends,
// when it is a file or a pipe.
void WriteUtf8(std::FILE* stream, std::string_view text);

} // namespace jvtmerge::cli
