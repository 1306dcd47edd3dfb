// Code page 932 facts, asked once of the system's converter through the platform layer.
#include "cp932_facts.h"

#include "cp932_bytes.h"
#include "platform.h"

#include <cstring>
#include <vector>

namespace jvtmerge {

namespace {

bool IsSingleByteText(unsigned char b) {
    return b < 0x80 || (b >= 0xA1 && b <= 0xDF);
}

std::uint16_t CodeAt(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                      static_cast<unsigned char>(bytes[1]));
}

// What the converter writes for `unit`: a double-byte code, or NotWritable.
std::uint16_t WrittenCode(char16_t unit) {
    std::string bytes;
    if (!EncodeCp932(std::u16string_view(&unit, 1), bytes) || bytes.size() != 2) {
        // A character that comes back as one byte would change the text's length; no system's
        // table does that for a double-byte code, and none may.
        return NotWritable;
    }
    return CodeAt(bytes.data());
}

void Build(Cp932Facts& facts) {
    facts.Canonical.fill(NotText);
    facts.Decode.fill(0);
    // Every character that the shared check takes, in order of its code, read at once.
    std::string characters;
    std::vector<std::uint16_t> codes;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        const bool single = code < 0x100;
        const std::string_view character =
            single ? std::string_view(pair + 1, 1) : std::string_view(pair, 2);
        const bool valid = single ? IsSingleByteText(static_cast<unsigned char>(code))
                                  : IsCp932LeadByte(static_cast<unsigned char>(code >> 8)) &&
                                        FindInvalidCp932(character) == std::string_view::npos;
        if (valid) {
            characters.append(character);
            codes.push_back(static_cast<std::uint16_t>(code));
        }
    }
    std::u16string units;
    std::size_t badOffset = 0;
    if (DecodeCp932(characters, units, badOffset) && units.size() == codes.size()) {
        for (std::size_t k = 0; k < codes.size(); ++k) {
            facts.Decode[codes[k]] = units[k];
        }
    } else {
        // A converter that refuses some of them: ask it one character at a time.
        for (const std::uint16_t code : codes) {
            const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            const std::string_view character =
                code < 0x100 ? std::string_view(pair + 1, 1) : std::string_view(pair, 2);
            std::u16string unit;
            if (DecodeCp932(character, unit, badOffset) && unit.size() == 1) {
                facts.Decode[code] = unit[0];
            }
        }
    }
    // The code written back for each double-byte character; written all at once, and one at a
    // time only when the converter refuses some.
    std::u16string doubleUnits;
    std::vector<std::uint16_t> doubleCodes;
    for (const std::uint16_t code : codes) {
        if (code >= 0x100 && facts.Decode[code] != 0) {
            doubleUnits.push_back(facts.Decode[code]);
            doubleCodes.push_back(code);
        }
    }
    std::string written;
    if (EncodeCp932(doubleUnits, written) && written.size() == 2 * doubleUnits.size()) {
        for (std::size_t k = 0; k < doubleCodes.size(); ++k) {
            facts.Canonical[doubleCodes[k]] = CodeAt(written.data() + 2 * k);
        }
    } else {
        for (std::size_t k = 0; k < doubleCodes.size(); ++k) {
            facts.Canonical[doubleCodes[k]] = WrittenCode(doubleUnits[k]);
        }
    }
    for (const std::uint16_t code : doubleCodes) {
        facts.AnyNotWritable = facts.AnyNotWritable || facts.Canonical[code] == NotWritable;
    }
    // A single byte must come back as itself, or rewriting in place could not keep the text.
    for (unsigned b = 0; b < 0x100; ++b) {
        if (IsSingleByteText(static_cast<unsigned char>(b))) {
            std::string back;
            const char16_t unit = facts.Decode[b];
            if (!EncodeCp932(std::u16string_view(&unit, 1), back) || back.size() != 1 ||
                static_cast<unsigned char>(back[0]) != b) {
                return;
            }
        }
    }
    facts.Usable = true;
}

} // namespace

const Cp932Facts& SystemCp932Facts() {
    static const Cp932Facts* const facts = [] {
        static Cp932Facts built;
        Build(built);
        return &built;
    }();
    return *facts;
}

std::size_t CanonicaliseCp932(char* bytes, std::size_t size) {
    const Cp932Facts& facts = SystemCp932Facts();
    if (!facts.Usable) {
        return size == 0 ? std::string_view::npos : 0;
    }
    constexpr std::uint64_t HighBits = 0x8080808080808080u;
    std::size_t i = 0;
    while (i < size) {
        // Nearly all of a timetable is ASCII: eight bytes a step until one has its high bit.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & HighBits) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= size) {
            break;
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80 || (lead >= 0xA1 && lead <= 0xDF)) {
            ++i;
            continue;
        }
        if (!IsCp932LeadByte(lead) || i + 1 >= size) {
            return i;
        }
        const std::uint16_t code = facts.Canonical[CodeAt(bytes + i)];
        if (code == NotText) {
            return i;
        }
        if (code != NotWritable) {
            bytes[i] = static_cast<char>(code >> 8);
            bytes[i + 1] = static_cast<char>(code & 0xFF);
        }
        i += 2;
    }
    return std::string_view::npos;
}

bool HoldsUnwritableCp932(std::string_view canonical) {
    const Cp932Facts& facts = SystemCp932Facts();
    if (!facts.AnyNotWritable) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < canonical.size(); ++i) {
        if (IsCp932LeadByte(static_cast<unsigned char>(canonical[i]))) {
            if (facts.Canonical[CodeAt(canonical.data() + i)] == NotWritable) {
                return true;
            }
            ++i;
        }
    }
    return false;
}

std::string DisplayCp932(std::string_view checked, std::size_t maxChars, bool& cut) {
    const Cp932Facts& facts = SystemCp932Facts();
    std::u16string text;
    std::size_t i = 0;
    while (i < checked.size() && text.size() < maxChars) {
        const auto lead = static_cast<unsigned char>(checked[i]);
        if (IsCp932LeadByte(lead) && i + 1 < checked.size()) {
            text.push_back(facts.Decode[CodeAt(checked.data() + i)]);
            i += 2;
        } else {
            text.push_back(facts.Decode[lead]);
            ++i;
        }
    }
    cut = i < checked.size();
    std::string out;
    out.reserve(text.size() * 3);
    for (const char16_t c : text) {
        // Never a surrogate: every code page 932 character is one unit of the basic plane.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace jvtmerge
