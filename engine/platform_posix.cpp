// Code page 932 conversion through iconv, and the file replacement of POSIX systems.
#include "platform.h"

#include "cp932_bytes.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace jvtmerge {

namespace {

constexpr const char* NativeUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

struct Converter {
    iconv_t Handle;
    Converter(const char* to, const char* from) : Handle(iconv_open(to, from)) {}
    ~Converter() {
        if (Handle != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(Handle);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Usable() const { return Handle != reinterpret_cast<iconv_t>(-1); }
};

// Runs the whole input through iconv, appending to `out`. Returns the number of input bytes
// consumed: all of them unless the input holds a sequence iconv rejects. Both directions give at
// most one output unit per input byte, so the first estimate of the room needed is enough.
template <class Out>
std::size_t Convert(Converter& converter, const char* input, std::size_t inputSize, Out& out) {
    using Unit = typename Out::value_type;
    const std::size_t start = out.size();
    out.resize(start + inputSize + 16);
    char* in = const_cast<char*>(input);
    std::size_t inLeft = inputSize;
    std::size_t used = start;
    while (true) {
        char* outPtr = reinterpret_cast<char*>(out.data() + used);
        std::size_t outLeft = (out.size() - used) * sizeof(Unit);
        const std::size_t result = iconv(converter.Handle, &in, &inLeft, &outPtr, &outLeft);
        used = static_cast<std::size_t>(reinterpret_cast<Unit*>(outPtr) - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        break; // EILSEQ or EINVAL: `in` points at the rejected bytes
    }
    out.resize(used);
    return inputSize - inLeft;
}

} // namespace

bool DecodeCp932(std::string_view bytes, std::u16string& text, std::size_t& badOffset) {
    Converter converter(NativeUtf16, "CP932");
    if (!converter.Usable()) {
        badOffset = 0;
        return false;
    }
    // The shared check decides what is valid, so that every platform refuses the same bytes.
    const std::size_t invalid = FindInvalidCp932(bytes);
    const std::string_view valid = bytes.substr(0, invalid);
    const std::size_t consumed = Convert(converter, valid.data(), valid.size(), text);
    if (consumed != valid.size()) {
        badOffset = consumed;
        return false;
    }
    if (invalid != std::string_view::npos) {
        badOffset = invalid;
        return false;
    }
    return true;
}

bool EncodeCp932(std::u16string_view text, std::string& bytes) {
    if (HasOneWayCp932Character(text)) {
        return false;
    }
    Converter converter("CP932", NativeUtf16);
    if (!converter.Usable()) {
        return false;
    }
    const std::size_t inputBytes = text.size() * sizeof(char16_t);
    const std::size_t consumed =
        Convert(converter, reinterpret_cast<const char*>(text.data()), inputBytes, bytes);
    return consumed == inputBytes;
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) {
    std::filesystem::rename(from, to, error);
    return !error;
}

} // namespace jvtmerge
