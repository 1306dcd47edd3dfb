// The merged file on Windows: CreateFileW with CREATE_NEW and FlushFileBuffers, then ReplaceFileW
// over an existing file, which keeps its DACL and attributes, or MoveFileExW with
// MOVEFILE_WRITE_THROUGH where there is none, so that a failure leaves either the old file or the
// new one.
#include "output/output_file.h"

#include "output/target_verdict.h"
#include "system/pending_output.h"
#include "system/platform.h"

#include <cstdio>
#include <cwchar>
#include <random>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge {

namespace fs = std::filesystem;

namespace {

std::error_code LastError() {
    return ErrorFromWin32(GetLastError());
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(L".");
}

// The identity of a file on a disk; none for a device or a pipe.
FileIdentity IdentityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &information)) {
        return {};
    }
    return {information.dwVolumeSerialNumber,
            std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow, true};
}

// "jvtmerge-<8 hex>.tmp": the same short length whatever the target's name.
std::wstring TemporaryName(OutputFile::NameSource names, std::random_device& random) {
    wchar_t name[32];
    std::swprintf(name, std::size(name), L"jvtmerge-%08x.tmp",
                  static_cast<unsigned>(names != nullptr ? names() : random()));
    return name;
}

// What `path` names as it stands: `exists` says whether it names anything. A link is looked at
// through to the file it finally names, whose path becomes the target's, unless `links` is
// false: a link is then something other than a file.
TargetFacts GatherFacts(const fs::path& path, bool links, bool& exists) {
    TargetFacts facts;
    facts.Path = path;
    exists = false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            facts.Error = ErrorFromWin32(error);
            return facts;
        }
        const DWORD folder = GetFileAttributesW(FolderOf(path).c_str());
        if (folder == INVALID_FILE_ATTRIBUTES) {
            facts.Error = LastError();
        } else if ((folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            facts.Error = std::make_error_code(std::errc::not_a_directory);
        }
        return facts;
    }
    exists = true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        facts.Kind = TargetKind::Folder;
        return facts;
    }
    if (!links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        facts.Kind = TargetKind::Other;
        return facts;
    }
    // What the name finally opens: a device such as NUL or CON, or a link's target.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        facts.Error = LastError();
        return facts;
    }
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_DISK && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        wchar_t final[32768];
        const DWORD length = GetFinalPathNameByHandleW(handle, final, std::size(final),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > 0 && length < std::size(final)) {
            facts.Path = fs::path(std::wstring(final, length));
        }
    }
    facts.Identity = IdentityOf(handle);
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK) {
        facts.Kind = TargetKind::Other;
        return facts;
    }
    facts.Kind = TargetKind::RegularFile;
    facts.ReadOnly = (GetFileAttributesW(facts.Path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
    return facts;
}

bool SystemReplace(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                   unsigned long flags) {
    return ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr) != FALSE;
}

bool SystemMove(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    return MoveFileExW(from, to, flags) != FALSE;
}

bool Exists(const fs::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

FileIdentity IdentifyFile(const fs::path& path) {
    if (path.empty()) {
        return {};
    }
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    const FileIdentity identity = IdentityOf(handle);
    CloseHandle(handle);
    return identity;
}

OutputTarget OutputFile::Open(const fs::path& requested, const std::vector<FileIdentity>& inputs) {
    Discard();
    inputs_ = inputs;
    refused_ = {};
    targetPath_.clear();
    if (!requested.has_filename()) {
        OutputTarget target;
        target.Error = std::make_error_code(std::errc::invalid_argument);
        return target;
    }
    bool exists = false;
    const OutputTarget target = JudgeTarget(GatherFacts(requested, true, exists), inputs);
    if (Accepted(target)) {
        // Full paths for ReplaceFileW, and for a temporary file in the target's own folder.
        std::error_code error;
        targetPath_ = fs::absolute(target.Path, error);
        if (error) {
            targetPath_ = target.Path;
        }
    }
    return target;
}

bool SameEntryName(const fs::path& one, const fs::path& other) {
    return CompareStringOrdinal(one.c_str(), -1, other.c_str(), -1, TRUE) == CSTR_EQUAL;
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::CloseFolder() {}

bool OutputFile::Create(std::error_code& error) {
    Discard();
    error.clear();
    if (targetPath_.empty()) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = FolderOf(targetPath_) / TemporaryName(names_, random);
        // Exclusive; open to deletion, so that an interrupt can remove it while it is open.
        const HANDLE handle =
            CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
                continue;
            }
            error = ErrorFromWin32(code);
            return false;
        }
        handle_ = handle;
        temporaryPath_ = candidate;
        pendingSlot_ = RegisterPendingOutput(-1, temporaryPath_.c_str());
        return true;
    }
    error = std::make_error_code(std::errc::file_exists);
    return false;
}

bool OutputFile::Write(std::string_view bytes, std::error_code& error) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), piece, &written, nullptr)) {
            error = LastError();
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool OutputFile::Seal(std::error_code& error) {
    if (handle_ == nullptr) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (!FlushFileBuffers(handle_)) {
        error = LastError();
        Discard();
        return false;
    }
    const HANDLE handle = handle_;
    handle_ = nullptr;
    if (!CloseHandle(handle)) {
        error = LastError();
        Discard();
        return false;
    }
    sealed_ = true;
    return true;
}

bool OutputFile::PutInPlace(std::error_code& error, bool releaseOnFailure) {
    if (!BeginPutInPlace(error, releaseOnFailure)) {
        return false;
    }
    // Judged again just before it is replaced: a target that has meanwhile become a folder, a
    // device, a link, a read-only file or one of the inputs is left alone.
    bool exists = false;
    if (!StillAccepted(GatherFacts(targetPath_, false, exists), error)) {
        return false;
    }
    const auto replace = calls_.Replace != nullptr ? calls_.Replace : SystemReplace;
    const auto move = calls_.Move != nullptr ? calls_.Move : SystemMove;
    if (!exists) {
        // Write-through: the call returns only once the move is on disk.
        if (!move(temporaryPath_.c_str(), targetPath_.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return NotReplaced(LastError(), error);
        }
        ClearPendingOutput(pendingSlot_);
        pendingSlot_ = -1;
        temporaryPath_.clear();
        return true;
    }
    // The old file is moved aside under a backup name, so that a replacement that fails half
    // way can put it back.
    fs::path backup;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && backup.empty(); ++attempt) {
        const fs::path candidate = FolderOf(targetPath_) / TemporaryName(names_, random);
        if (!Exists(candidate) && GetLastError() == ERROR_FILE_NOT_FOUND) {
            backup = candidate;
        }
    }
    if (backup.empty()) {
        return NotReplaced(std::make_error_code(std::errc::file_exists), error);
    }
    if (!replace(targetPath_.c_str(), temporaryPath_.c_str(), backup.c_str(), 0)) {
        const DWORD code = GetLastError();
        // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 leaves the old file under the backup name and none
        // under its own (ERROR_UNABLE_TO_MOVE_REPLACEMENT, given a backup name, leaves both
        // files where they were): the old one goes back.
        if (!Exists(targetPath_) && Exists(backup)) {
            move(backup.c_str(), targetPath_.c_str(), MOVEFILE_WRITE_THROUGH);
        }
        // An old file that another program holds open cannot be moved aside: access is denied,
        // as a move over it says.
        return NotReplaced(
            ErrorFromWin32(code == ERROR_SHARING_VIOLATION ? ERROR_ACCESS_DENIED : code), error);
    }
    ClearPendingOutput(pendingSlot_);
    pendingSlot_ = -1;
    temporaryPath_.clear();
    DeleteFileW(backup.c_str());
    return true;
}

void OutputFile::Discard() {
    sealed_ = false;
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        DeleteFileW(temporaryPath_.c_str());
        ClearPendingOutput(pendingSlot_);
        pendingSlot_ = -1;
        temporaryPath_.clear();
    }
}

} // namespace jvtmerge
