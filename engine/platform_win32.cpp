// Code page 932 conversion through the Win32 conversion functions.
#include "platform.h"

#include "cp932_bytes.h"

#include <algorithm>
#include <new>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge {

namespace {

constexpr UINT CodePage932 = 932;

// The conversion functions take int lengths, so longer text goes through in pieces.
constexpr std::size_t PieceUnits = std::size_t{1} << 24;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// End of the piece that starts at `start`: at most PieceUnits bytes, never between a lead byte
// and its trail byte (the bytes are already checked, so every lead byte has its trail).
std::size_t PieceEnd(std::string_view bytes, std::size_t start) {
    if (bytes.size() - start <= PieceUnits) {
        return bytes.size();
    }
    std::size_t end = start;
    while (end - start < PieceUnits - 1) {
        end += IsCp932LeadByte(static_cast<unsigned char>(bytes[end])) ? 2u : 1u;
    }
    return end;
}

int DecodeInto(std::string_view bytes, wchar_t* out, int room) {
    return MultiByteToWideChar(CodePage932, MB_ERR_INVALID_CHARS, bytes.data(),
                               static_cast<int>(bytes.size()), out, room);
}

// The first character of checked bytes that this system's table still refuses.
std::size_t FirstUndecodable(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = IsCp932LeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
        wchar_t unit[2];
        if (DecodeInto(bytes.substr(i, length), unit, 2) <= 0) {
            return i;
        }
        i += length;
    }
    return 0;
}

} // namespace

bool DecodeValidCp932(std::string_view valid, std::u16string& text, std::size_t& badOffset) {
    for (std::size_t start = 0; start < valid.size();) {
        const std::size_t end = PieceEnd(valid, start);
        const std::string_view piece = valid.substr(start, end - start);
        const std::size_t used = text.size();
        text.resize(used + piece.size()); // never more UTF-16 units than bytes
        const int written = DecodeInto(piece, reinterpret_cast<wchar_t*>(text.data() + used),
                                       static_cast<int>(piece.size()));
        if (written <= 0) {
            text.resize(used);
            badOffset = start + FirstUndecodable(piece);
            return false;
        }
        text.resize(used + static_cast<std::size_t>(written));
        start = end;
    }
    return true;
}

bool EncodeReadableCp932(std::u16string_view text, std::string& bytes) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t count = std::min(text.size() - start, PieceUnits);
        if (start + count < text.size() && text[start + count - 1] >= 0xD800 &&
            text[start + count - 1] <= 0xDBFF) {
            --count; // keep a surrogate pair in one piece
        }
        const std::size_t used = bytes.size();
        bytes.resize(used + 2 * count); // never more than two bytes per UTF-16 unit
        BOOL usedDefault = FALSE;
        // No best fit: a character without a code page 932 form is refused, as iconv refuses it,
        // rather than replaced by a look-alike.
        const int written = WideCharToMultiByte(
            CodePage932, WC_NO_BEST_FIT_CHARS,
            reinterpret_cast<const wchar_t*>(text.data() + start), static_cast<int>(count),
            bytes.data() + used, static_cast<int>(2 * count), nullptr, &usedDefault);
        if (written <= 0 || usedDefault) {
            bytes.resize(used);
            return false;
        }
        bytes.resize(used + static_cast<std::size_t>(written));
        start += count;
    }
    return true;
}

char* AllocateInputBytes(std::size_t bytes) {
    return static_cast<char*>(::operator new(bytes));
}

void FreeInputBytes(char* memory, std::size_t) {
    ::operator delete(memory);
}

} // namespace jvtmerge
