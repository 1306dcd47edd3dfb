// Texts of a run in the report's markup forms.
#include "report_text.h"

#include "jvtmerge/merge_problem.h"

namespace jvtmerge {

namespace {

// U+FDD0 to U+FDEF, and the last two code points of every plane.
bool IsNoncharacter(char32_t c) {
    // The mask drops the plane and the lowest bit, so one test covers both code points in each
    // plane: 0x1FFFE and 0x1FFFF both give 0xFFFE.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// The length of the UTF-8 sequence that `lead` opens; ShownText gives valid UTF-8 only.
std::size_t SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

void AppendMarkupText(std::string& out, std::string_view text) {
    const std::string shown = ShownText(text);
    for (std::size_t i = 0; i < shown.size();) {
        const auto lead = static_cast<unsigned char>(shown[i]);
        // Never reaches past the end of the text, whatever the lead byte announces.
        const std::size_t length = std::min(SequenceLength(lead), shown.size() - i);
        if (length == 1) {
            switch (shown[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += shown[i];
            }
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits: for length 3 the mask is 0x0F. E3 81 82 starts as 3,
        // becomes 0xC1, then 0x3042.
        char32_t c = lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(shown[i + k]) & 0x3F);
        }
        if (IsNoncharacter(c)) {
            // U+FFFD as UTF-8 bytes.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(shown, i, length);
        }
        i += length;
    }
}

// Splits at line ends and TABs because ShownText would replace them as controls. "A\tB" passes
// "A", copies the TAB itself, then passes "B"; the last piece runs to the end of the text.
void AppendMarkupLines(std::string& out, std::string_view text) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find_first_of("\n\t", from);
        AppendMarkupText(out, text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) {
            return;
        }
        out += text[at];
        from = at + 1;
    }
}

} // namespace jvtmerge
