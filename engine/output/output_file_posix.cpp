// The merged file on POSIX systems. The target is found by walking its links through folder
// descriptors, and what its name in its own folder is goes to the shared verdict; the temporary
// file is made there with O_EXCL and O_NOFOLLOW, given the old file's metadata, fsync(2)ed,
// renamed over the target in that folder, and the folder is synced, so that a power cut leaves
// either the old file or the new one.
#include "output/output_file.h"

#include "output/target_verdict.h"
#include "system/pending_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace jvtmerge {

namespace fs = std::filesystem;

namespace {

std::error_code SystemError() {
    return std::error_code(errno, std::generic_category());
}

// Links followed before giving up, as the kernel does.
constexpr int MaxLinkHops = 40;

bool InGroup(gid_t group) {
    if (getegid() == group) {
        return true;
    }
    const int count = getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

// By the bits alone: the superuser may write anything, so access(2) cannot tell a read-only
// file from another.
bool BitsAllowWriting(const struct stat& status) {
    const uid_t user = geteuid();
    if (user == 0) {
        return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    }
    if (user == status.st_uid) {
        return (status.st_mode & S_IWUSR) != 0;
    }
    if (InGroup(status.st_gid)) {
        return (status.st_mode & S_IWGRP) != 0;
    }
    return (status.st_mode & S_IWOTH) != 0;
}

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            true, S_ISFIFO(status.st_mode)};
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A folder to look names up in, following links as the kernel does. One that may not be read
// can still be searched, and a file made in it; only its sync is then lost.
int OpenFolder(int at, const fs::path& folder) {
    const char* name = folder.empty() ? "." : folder.c_str();
    const int descriptor = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0 || errno != EACCES) {
        return descriptor;
    }
    return openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The facts of an existing entry, from its own status (not through a link).
TargetFacts FactsOf(const struct stat& status) {
    TargetFacts facts;
    if (S_ISDIR(status.st_mode)) {
        facts.Kind = TargetKind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        facts.Kind = TargetKind::RegularFile;
        facts.Identity = IdentityOf(status);
        facts.ReadOnly = !BitsAllowWriting(status);
    } else {
        facts.Kind = TargetKind::Other;
    }
    return facts;
}

// Follows `requested` through its symbolic links, one folder descriptor at a time, to the entry
// a merge would replace or create, and says what that entry is. `folder` is then open on the
// entry's folder (or -1 when none could be opened), and `name` is the entry's name in it.
TargetFacts FollowLinks(const fs::path& requested, int& folder, std::string& name) {
    TargetFacts facts;
    fs::path folderPath = requested.parent_path();
    name = requested.filename().native();
    folder = OpenFolder(AT_FDCWD, folderPath);
    if (folder < 0) {
        facts.Path = requested;
        facts.Error = SystemError();
        return facts;
    }
    // What the kernel reaches through the first link, which also sees what no walk can name:
    // "/dev/stdout" on a pipe reads "pipe:[N]".
    bool reachesFile = false;
    FileIdentity reached;
    for (int hop = 0;; ++hop) {
        if (hop > MaxLinkHops) {
            facts.Error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            break;
        }
        struct stat status {};
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                facts.Error = SystemError();
            } else if (reachesFile) {
                facts.Kind = TargetKind::Other; // a name the walk cannot follow
            }
            break; // nothing there: a name to create, or the target of a dangling link
        }
        if (!S_ISLNK(status.st_mode)) {
            if (reachesFile && !IdentityOf(status).SameFile(reached)) {
                facts.Kind = TargetKind::Other;
            } else {
                facts = FactsOf(status);
            }
            break;
        }
        // Another user's link could be aimed at any file of ours; the superuser's are the
        // system's own.
        if (status.st_uid != geteuid() && status.st_uid != 0) {
            facts.UntrustedLink = folderPath / name;
            break;
        }
        if (hop == 0) {
            struct stat through {};
            if (fstatat(folder, name.c_str(), &through, 0) == 0) {
                if (!S_ISREG(through.st_mode)) {
                    facts = FactsOf(through);
                    break;
                }
                reachesFile = true;
                reached = IdentityOf(through);
            } else if (errno != ENOENT) {
                facts.Error = SystemError();
                break;
            }
        }
        std::vector<char> text(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) +
                               4096);
        const ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
            facts.Error = length < 0 ? SystemError() : std::make_error_code(std::errc::io_error);
            break;
        }
        const fs::path next(std::string(text.data(), static_cast<std::size_t>(length)));
        if (!next.has_filename()) {
            facts.Error = std::make_error_code(std::errc::invalid_argument);
            break;
        }
        const int nextFolder =
            OpenFolder(next.is_absolute() ? AT_FDCWD : folder, next.parent_path());
        if (nextFolder < 0) {
            facts.Error = SystemError();
            break;
        }
        close(folder);
        folder = nextFolder;
        folderPath = next.is_absolute() ? next.parent_path() : folderPath / next.parent_path();
        name = next.filename().native();
    }
    facts.Path = folderPath / name;
    return facts;
}

#ifdef __linux__
constexpr const char* AccessAcl = "system.posix_acl_access";

// The old file's extended attributes, read through a descriptor of its own; a file that may not
// be read is reached through its O_PATH descriptor's name in /proc.
class AttributeSource {
public:
    AttributeSource(int folder, const char* name) {
        descriptor_ =
            openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor_ < 0) {
            descriptor_ = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
            std::snprintf(procName_, sizeof procName_, "/proc/self/fd/%d", descriptor_);
            throughProc_ = descriptor_ >= 0;
        }
    }
    ~AttributeSource() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    AttributeSource(const AttributeSource&) = delete;
    AttributeSource& operator=(const AttributeSource&) = delete;

    bool Usable() const { return descriptor_ >= 0; }
    ssize_t List(char* names, std::size_t size) const {
        return throughProc_ ? listxattr(procName_, names, size)
                            : flistxattr(descriptor_, names, size);
    }
    ssize_t Get(const char* name, void* value, std::size_t size) const {
        return throughProc_ ? getxattr(procName_, name, value, size)
                            : fgetxattr(descriptor_, name, value, size);
    }

private:
    int descriptor_ = -1;
    bool throughProc_ = false;
    char procName_[32] = {};
};

// Copies every extended attribute the old file has, its ACL among them, and removes an ACL the
// new file inherited from its folder when the old file had none, so that no permission is wider
// than it was. What the file system or the process may not set is left out without a word.
void CopyExtendedAttributes(int folder, const char* oldName, int to) {
    AttributeSource from(folder, oldName);
    bool hadAcl = false;
    if (from.Usable()) {
        std::vector<char> names;
        ssize_t size = 0;
        // The list may grow between the two calls.
        for (int attempt = 0; attempt < 4; ++attempt) {
            size = from.List(nullptr, 0);
            if (size <= 0) {
                break;
            }
            names.resize(static_cast<std::size_t>(size));
            size = from.List(names.data(), names.size());
            if (size >= 0 || errno != ERANGE) {
                break;
            }
        }
        std::vector<char> value;
        for (ssize_t at = 0; at < size;) {
            const char* name = names.data() + at;
            at += static_cast<ssize_t>(std::strlen(name)) + 1;
            const ssize_t length = from.Get(name, nullptr, 0);
            if (length < 0) {
                continue;
            }
            value.resize(static_cast<std::size_t>(length));
            const ssize_t got = from.Get(name, value.data(), value.size());
            if (got < 0) {
                continue;
            }
            hadAcl = hadAcl || std::strcmp(name, AccessAcl) == 0;
            fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
        }
    }
    if (!hadAcl) {
        fremovexattr(to, AccessAcl);
    }
}
#endif

} // namespace

FileIdentity IdentifyFile(const fs::path& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0) {
        return {};
    }
    return IdentityOf(status);
}

bool SameEntryName(const fs::path& one, const fs::path& other) {
    return one.native() == other.native();
}

OutputFile::~OutputFile() {
    Discard();
    CloseFolder();
}

void OutputFile::CloseFolder() {
    if (folder_ >= 0) {
        close(folder_);
        folder_ = -1;
    }
}

OutputTarget OutputFile::Open(const fs::path& requested, const std::vector<FileIdentity>& inputs) {
    Discard();
    CloseFolder();
    inputs_ = inputs;
    refused_ = {};
    if (!requested.has_filename()) {
        OutputTarget target;
        target.Path = requested;
        target.Error = std::make_error_code(std::errc::invalid_argument);
        return target;
    }
    int folder = -1;
    std::string name;
    const OutputTarget target = JudgeTarget(FollowLinks(requested, folder, name), inputs);
    if (Accepted(target)) {
        folder_ = folder;
        targetName_ = name;
        targetPath_ = target.Path;
    } else if (folder >= 0) {
        close(folder);
    }
    return target;
}

bool OutputFile::Create(std::error_code& error) {
    Discard();
    error.clear();
    if (folder_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "jvtmerge-%08x.tmp",
                      static_cast<unsigned>(names_ != nullptr ? names_() : random()));
        // A signal waits until the new file is known to its handler, which removes it.
        const sigset_t interrupts = TerminatingSignals();
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &interrupts, &before);
        // Exclusive, and never through a link planted under the name.
        const int descriptor =
            openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int openError = errno;
        if (descriptor >= 0) {
            pendingSlot_ = RegisterPendingOutput(folder_, name);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (descriptor >= 0) {
            descriptor_ = descriptor;
            written_ = 0;
            started_ = 0;
            temporaryName_ = name;
            temporaryPath_ = targetPath_.parent_path() / temporaryName_;
            return true;
        }
        if (openError == EEXIST) {
            continue;
        }
        error = std::error_code(openError, std::generic_category());
        return false;
    }
    error = std::make_error_code(std::errc::file_exists);
    return false;
}

bool OutputFile::Write(std::string_view bytes, std::error_code& error) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = SystemError();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        written_ += static_cast<std::uint64_t>(written);
#ifdef __linux__
        // Starts the disk on what is written while the rest is made, so that the sync at the end
        // waits for less; a small file is left to the sync alone.
        constexpr std::uint64_t Step = std::uint64_t{1} << 20;
        while (written_ - started_ >= Step) {
            sync_file_range(descriptor_, static_cast<off_t>(started_), Step, SYNC_FILE_RANGE_WRITE);
            started_ += Step;
        }
#endif
    }
    return true;
}

bool OutputFile::Seal(std::error_code& error) {
    if (descriptor_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // The replaced file's owner, group, permission bits and extended attributes; a new file gets
    // what the umask leaves of 0666, as any file the user creates. All of it before the sync.
    struct stat old {};
    if (fstatat(folder_, targetName_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode)) {
        if (fchown(descriptor_, old.st_uid, old.st_gid) != 0) {
            // Not the superuser: the group may still be one of the user's own.
            [[maybe_unused]] const int ignored =
                fchown(descriptor_, static_cast<uid_t>(-1), old.st_gid);
        }
        // After the owner, which may clear the set-user-ID bits.
        fchmod(descriptor_, old.st_mode & 07777);
#ifdef __linux__
        CopyExtendedAttributes(folder_, targetName_.c_str(), descriptor_);
#endif
        // The group bits were the old group's: another group gets none of them.
        struct stat now {};
        if (fstat(descriptor_, &now) == 0 && now.st_gid != old.st_gid) {
            fchmod(descriptor_, now.st_mode & 07707);
        }
    } else {
        fchmod(descriptor_, 0666 & ~CurrentUmask());
    }
    if (fsync(descriptor_) != 0) {
        error = SystemError();
        Discard();
        return false;
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) {
        error = SystemError();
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
    // Judged again by its name just before the rename: a target swapped meanwhile for a pipe, a
    // device, a folder or a link is left alone.
    TargetFacts facts;
    struct stat status {};
    if (fstatat(folder_, targetName_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) {
            facts.Kind = TargetKind::Other;
        } else {
            facts = FactsOf(status);
        }
    } else if (errno != ENOENT) {
        facts.Error = SystemError();
    }
    facts.Path = targetPath_;
    if (!StillAccepted(facts, error)) {
        return false;
    }
    if (renameat(folder_, temporaryName_.c_str(), folder_, targetName_.c_str()) != 0) {
        return NotReplaced(SystemError(), error);
    }
    ClearPendingOutput(pendingSlot_);
    pendingSlot_ = -1;
    temporaryPath_.clear();
    temporaryName_.clear();
    // The rename itself reaches the disk with the folder's own sync. A file system that cannot
    // sync a folder has already done what it can.
    fsync(folder_);
    return true;
}

void OutputFile::Discard() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    sealed_ = false;
    if (!temporaryName_.empty()) {
        unlinkat(folder_, temporaryName_.c_str(), 0);
        ClearPendingOutput(pendingSlot_);
        pendingSlot_ = -1;
        temporaryName_.clear();
        temporaryPath_.clear();
    }
}

} // namespace jvtmerge
