// Writes what this system's engine makes of every one- and two-byte code page 932 sequence (the
// UTF-16 text it decodes to and the bytes that text encodes back to, or the offset at which the
// sequence is refused) and of every UTF-16 character (the bytes it encodes to, or that it is
// refused). The Windows tests compare the file of each build.
#include "system/platform.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

void Describe(std::ofstream& out, const std::string& bytes) {
    char text[16];
    for (const char b : bytes) {
        std::snprintf(text, sizeof text, "%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(b)));
        out << text;
    }
    std::u16string decoded;
    std::size_t badOffset = 0;
    if (!jvtmerge::DecodeCp932(bytes, decoded, badOffset)) {
        out << " refused at " << badOffset << '\n';
        return;
    }
    out << " ->";
    for (const char16_t unit : decoded) {
        std::snprintf(text, sizeof text, " U+%04X", static_cast<unsigned>(unit));
        out << text;
    }
    std::string encoded;
    if (!jvtmerge::EncodeCp932(decoded, encoded)) {
        out << " -> not encodable\n";
        return;
    }
    out << " ->";
    for (const char b : encoded) {
        std::snprintf(text, sizeof text, " %02X",
                      static_cast<unsigned>(static_cast<unsigned char>(b)));
        out << text;
    }
    out << '\n';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: cp932-table OUTPUT_FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (int first = 0; first <= 0xFF; ++first) {
        Describe(out, std::string(1, static_cast<char>(first)));
    }
    for (int first = 0x80; first <= 0xFF; ++first) {
        for (int second = 0; second <= 0xFF; ++second) {
            Describe(out, std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
    // And every other character: what it encodes to, or that it is refused.
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            continue;
        }
        char text[32];
        std::string encoded;
        if (!jvtmerge::EncodeCp932(std::u16string(1, static_cast<char16_t>(unit)), encoded)) {
            std::snprintf(text, sizeof text, "U+%04X not encodable\n", unit);
            out << text;
            continue;
        }
        std::snprintf(text, sizeof text, "U+%04X ->", unit);
        out << text;
        for (const char b : encoded) {
            std::snprintf(text, sizeof text, " %02X",
                          static_cast<unsigned>(static_cast<unsigned char>(b)));
            out << text;
        }
        out << '\n';
    }
    out.close();
    return out ? 0 : 1;
}
