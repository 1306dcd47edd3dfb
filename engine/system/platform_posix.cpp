// Code page 932 conversion through iconv, input files through open(2) and read(2), and input
// memory from mmap(2).
#include "system/platform.h"

#include "text/cp932_bytes.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// iconv's answer for every code page 932 character, asked once: converting a file is then one
// look-up per character, many times faster than running iconv over it, and gives the same text.
struct Cp932Tables {
    std::array<char16_t, 0x10000> Decode;      // by single byte, or by lead byte * 256 + trail byte
    std::array<std::uint16_t, 0x10000> Encode; // by UTF-16 unit: the byte, or lead * 256 + trail
};
constexpr std::uint16_t NoCode = 0xFFFF; // no lead byte is 0xFF

bool BuildTables(Cp932Tables& tables) {
    tables.Decode.fill(0);
    tables.Encode.fill(NoCode);
    // Every valid character, in order of its code, and its code.
    std::string codes;
    std::vector<std::uint16_t> keys;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        const std::string_view character =
            code < 0x100 ? std::string_view(pair + 1, 1) : std::string_view(pair, 2);
        if (FindInvalidCp932(character) == std::string_view::npos &&
            (code < 0x100 || IsCp932LeadByte(static_cast<unsigned char>(code >> 8)))) {
            codes.append(character);
            keys.push_back(static_cast<std::uint16_t>(code));
        }
    }
    Converter decoder(NativeUtf16, "CP932");
    std::u16string units;
    if (!decoder.Usable() || Convert(decoder, codes.data(), codes.size(), units) != codes.size() ||
        units.size() != keys.size()) {
        return false;
    }
    // What iconv writes for each character that reading can give; of a character with two codes
    // it writes the one it prefers.
    std::u16string characters;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        tables.Decode[keys[k]] = units[k];
        if (tables.Encode[units[k]] == NoCode) {
            tables.Encode[units[k]] = 0;
            characters.push_back(units[k]);
        }
    }
    Converter encoder("CP932", NativeUtf16);
    std::string written;
    const std::size_t inputBytes = characters.size() * sizeof(char16_t);
    if (!encoder.Usable() || Convert(encoder, reinterpret_cast<const char*>(characters.data()),
                                     inputBytes, written) != inputBytes) {
        return false;
    }
    std::size_t at = 0;
    for (const char16_t c : characters) {
        const auto first = static_cast<unsigned char>(written[at]);
        const std::size_t length = IsCp932LeadByte(first) ? 2 : 1;
        if (at + length > written.size()) {
            return false;
        }
        tables.Encode[c] = length == 2
                               ? static_cast<std::uint16_t>(
                                     first << 8 | static_cast<unsigned char>(written[at + 1]))
                               : first;
        at += length;
    }
    return at == written.size();
}

// Null when iconv cannot give the tables; conversion then runs through iconv itself.
const Cp932Tables* Tables() {
    static Cp932Tables tables;
    static const bool built = BuildTables(tables);
    return built ? &tables : nullptr;
}

} // namespace

bool DecodeValidCp932(std::string_view valid, std::u16string& text, std::size_t& badOffset) {
    if (const Cp932Tables* tables = Tables()) {
        const std::size_t start = text.size();
        text.resize(start + valid.size()); // never more UTF-16 units than bytes
        char16_t* out = text.data() + start;
        for (std::size_t i = 0; i < valid.size();) {
            const auto lead = static_cast<unsigned char>(valid[i]);
            if (IsCp932LeadByte(lead)) { // the bytes are checked: its trail byte follows
                *out++ =
                    tables
                        ->Decode[std::size_t{lead} << 8 | static_cast<unsigned char>(valid[i + 1])];
                i += 2;
            } else {
                *out++ = tables->Decode[lead];
                ++i;
            }
        }
        text.resize(static_cast<std::size_t>(out - text.data()));
    } else {
        Converter converter(NativeUtf16, "CP932");
        const std::size_t consumed =
            converter.Usable() ? Convert(converter, valid.data(), valid.size(), text) : 0;
        if (consumed != valid.size()) {
            badOffset = consumed;
            return false;
        }
    }
    return true;
}

bool EncodeReadableCp932(std::u16string_view text, std::string& bytes) {
    if (const Cp932Tables* tables = Tables()) {
        const std::size_t start = bytes.size();
        bytes.resize(start + 2 * text.size()); // never more than two bytes per UTF-16 unit
        char* out = bytes.data() + start;
        bool known = true;
        for (const char16_t c : text) {
            const std::uint16_t code = tables->Encode[c];
            if (code == NoCode) {
                known = false; // not a character that reading gives: iconv has the last word
                break;
            }
            if (code >= 0x100) {
                *out++ = static_cast<char>(code >> 8);
            }
            *out++ = static_cast<char>(code & 0xFF);
        }
        if (known) {
            bytes.resize(static_cast<std::size_t>(out - bytes.data()));
            return true;
        }
        bytes.resize(start);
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

// Mapped only where the pages can be made present in the same call, and only for what is worth
// a mapping of its own.
#ifdef MAP_POPULATE
namespace {
constexpr std::size_t MappedInputBytes = 256 * 1024;
}

char* AllocateInputBytes(std::size_t bytes) {
    if (bytes >= MappedInputBytes) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory != MAP_FAILED) {
            return static_cast<char*>(memory);
        }
    }
    return static_cast<char*>(::operator new(bytes));
}

void FreeInputBytes(char* memory, std::size_t bytes) {
    if (bytes >= MappedInputBytes) {
        munmap(memory, bytes);
    } else {
        ::operator delete(memory);
    }
}
#else
char* AllocateInputBytes(std::size_t bytes) {
    return static_cast<char*>(::operator new(bytes));
}

void FreeInputBytes(char* memory, std::size_t) {
    ::operator delete(memory);
}
#endif

namespace {

std::size_t WholePages(std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

#ifdef MAP_POPULATE
constexpr int PopulateFlag = MAP_POPULATE;
#else
constexpr int PopulateFlag = 0;
#endif

void* MapInputMemory(std::size_t bytes, bool present) {
    return mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS | (present ? PopulateFlag : 0), -1, 0);
}

} // namespace

bool GrowInputMemory(InputMemory& memory, std::size_t wanted, std::size_t most, bool present) {
    if (wanted <= memory.Bytes) {
        return true;
    }
    if (wanted > most) {
        return false;
    }
    const std::size_t bytes = WholePages(wanted);
    void* grown = MAP_FAILED;
    if (memory.Data == nullptr) {
        grown = MapInputMemory(bytes, present);
    } else {
#ifdef __linux__
        // The pages held are moved, not copied, when the mapping cannot grow where it is.
        grown = mremap(memory.Data, memory.Bytes, bytes, MREMAP_MAYMOVE);
#ifdef MADV_POPULATE_WRITE
        if (grown != MAP_FAILED && present) {
            // Made present as a new mapping's are; a kernel without it faults them in as read.
            madvise(static_cast<char*>(grown) + memory.Bytes, bytes - memory.Bytes,
                    MADV_POPULATE_WRITE);
        }
#endif
#else
        grown = MapInputMemory(bytes, present);
        if (grown != MAP_FAILED) {
            std::memcpy(grown, memory.Data, memory.Bytes);
            munmap(memory.Data, memory.Bytes);
        }
#endif
    }
    if (grown == MAP_FAILED) {
        return false;
    }
    memory = {static_cast<char*>(grown), bytes};
    return true;
}

void ShrinkInputMemory(InputMemory& memory, std::size_t kept) {
    const std::size_t bytes = kept == 0 ? 0 : WholePages(kept);
    if (memory.Data == nullptr || bytes >= memory.Bytes) {
        return;
    }
    munmap(memory.Data + bytes, memory.Bytes - bytes);
    memory = {bytes == 0 ? nullptr : memory.Data, bytes};
}

namespace {

std::error_code SystemError() {
    return std::error_code(errno, std::generic_category());
}

// Why a file of this type is not read: empty for one that is.
std::error_code RefusalOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return std::make_error_code(std::errc::no_such_device);
    }
    return {};
}

} // namespace

InputFile::~InputFile() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

bool InputFile::Open(const std::filesystem::path& path, std::error_code& error) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        error = SystemError();
        return false;
    }
    if ((error = RefusalOf(status.st_mode))) {
        return false;
    }
    // A FIFO's open waits for its writer, from whom its bytes come; nothing else's may wait, not
    // even a device put in the file's place since it was looked at.
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (S_ISFIFO(status.st_mode) ? 0 : O_NONBLOCK);
    do {
        descriptor_ = open(path.c_str(), flags);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0 || fstat(descriptor_, &status) != 0) {
        error = SystemError();
        return false;
    }
    if ((error = RefusalOf(status.st_mode))) {
        return false;
    }
    // Reads then wait for a pipe's bytes instead of failing while none have come.
    if ((flags & O_NONBLOCK) != 0 &&
        fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = SystemError();
        return false;
    }
    regular_ = S_ISREG(status.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(status.st_size) : 0;
    return true;
}

bool InputFile::Read(char* into, std::size_t count, std::size_t& got, std::error_code& error) {
    while (true) {
        const ssize_t read = ::read(descriptor_, into, count);
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return true;
        }
        if (errno != EINTR) {
            error = SystemError();
            return false;
        }
    }
}

} // namespace jvtmerge
