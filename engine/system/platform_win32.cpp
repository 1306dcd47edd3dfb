// Code page 932 conversion through the Win32 conversion functions, input files through
// CreateFileW and ReadFile, and input memory from VirtualAlloc.
#include "system/platform.h"

#include "text/cp932_bytes.h"

#include <algorithm>
#include <filesystem>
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

std::error_code ErrorFromWin32(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    // ReplaceFileW could not move the old file aside or the new one in: the old one stays.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_NOT_SAME_DEVICE:
        return std::make_error_code(std::errc::cross_device_link);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_INVALID_NAME:
        return std::make_error_code(std::errc::invalid_argument);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return std::make_error_code(std::errc::not_enough_memory);
    default:
        return std::make_error_code(std::errc::io_error);
    }
}

namespace {

std::size_t WholePages(std::size_t bytes) {
    static const std::size_t page = [] {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        return std::size_t{system.dwPageSize};
    }();
    return (bytes + page - 1) / page * page;
}

} // namespace

// Committed pages are made present as they are first touched, whatever `present` says.
bool GrowInputMemory(InputMemory& memory, std::size_t wanted, std::size_t most, bool) {
    if (wanted <= memory.Bytes) {
        return true;
    }
    if (wanted > most) {
        return false;
    }
    const bool reserved = memory.Data != nullptr;
    if (!reserved) {
        // Address space for the most it will hold, in one piece: it then grows where it is.
        memory.Data = static_cast<char*>(VirtualAlloc(nullptr, most, MEM_RESERVE, PAGE_NOACCESS));
        if (memory.Data == nullptr) {
            return false;
        }
    }
    const std::size_t bytes = WholePages(wanted);
    if (VirtualAlloc(memory.Data + memory.Bytes, bytes - memory.Bytes, MEM_COMMIT,
                     PAGE_READWRITE) == nullptr) {
        if (!reserved) {
            VirtualFree(memory.Data, 0, MEM_RELEASE);
            memory = {};
        }
        return false;
    }
    memory.Bytes = bytes;
    return true;
}

void ShrinkInputMemory(InputMemory& memory, std::size_t kept) {
    if (memory.Data == nullptr) {
        return;
    }
    if (kept == 0) {
        VirtualFree(memory.Data, 0, MEM_RELEASE);
        memory = {};
        return;
    }
    const std::size_t bytes = WholePages(kept);
    if (bytes < memory.Bytes) {
        VirtualFree(memory.Data + bytes, memory.Bytes - bytes, MEM_DECOMMIT);
        memory.Bytes = bytes;
    }
}

InputFile::~InputFile() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
}

bool InputFile::Open(const std::filesystem::path& path, std::error_code& error) {
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    if (std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status)) {
        error = std::make_error_code(std::errc::no_such_device);
        return false;
    }
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrorFromWin32(GetLastError());
        return false;
    }
    handle_ = handle;
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR) {
        error = std::make_error_code(std::errc::no_such_device);
        return false;
    }
    if (type == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(handle, &information)) {
            error = ErrorFromWin32(GetLastError());
            return false;
        }
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = std::make_error_code(std::errc::is_a_directory);
            return false;
        }
        regular_ = true;
        size_ = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
    }
    return true;
}

bool InputFile::Read(char* into, std::size_t count, std::size_t& got, std::error_code& error) {
    // ReadFile takes a 32-bit count.
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(count, std::size_t{1} << 30));
    DWORD read = 0;
    if (!ReadFile(handle_, into, asked, &read, nullptr)) {
        const DWORD code = GetLastError();
        // A pipe whose writer has closed it has ended.
        if (code != ERROR_BROKEN_PIPE) {
            error = ErrorFromWin32(code);
            return false;
        }
    }
    got = read;
    return true;
}

} // namespace jvtmerge
