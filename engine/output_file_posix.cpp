// The merged file on POSIX systems: open(2) with O_EXCL and O_NOFOLLOW, fsync(2), rename(2), and
// an fsync of the folder, so that a power cut leaves either the old file or the new one.
#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The temporary file being written, for a signal handler: its path, in a buffer that no
// handler ever sees half written.
char PendingPath[4096];
std::atomic<bool> Pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

void RegisterPending(const fs::path& path) {
    Pending.store(false);
    const std::string& text = path.native();
    if (text.size() < sizeof PendingPath) {
        std::memcpy(PendingPath, text.c_str(), text.size() + 1);
        Pending.store(true);
    }
}

void OnInterrupt(int signal) {
    RemoveTemporaryOutputNow();
    _exit(128 + signal);
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The verdict on an existing target whose status, links followed, is `status`.
void Judge(const struct stat& status, OutputTarget& target) {
    target.Exists = true;
    if (S_ISDIR(status.st_mode)) {
        target.Error = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(status.st_mode)) {
        target.Refusal = OutputRefusal::NotAFile;
    } else if (!BitsAllowWriting(status)) {
        target.Refusal = OutputRefusal::ReadOnly;
    }
}

} // namespace

OutputTarget ResolveOutputTarget(const fs::path& requested) {
    OutputTarget target;
    target.Path = requested;
    if (!requested.has_filename()) {
        target.Error = std::make_error_code(std::errc::invalid_argument);
        return target;
    }
    // What the name reaches, through every link, as the kernel follows them: so also
    // "/dev/stdout" on a pipe, whose link reads "pipe:[N]" and names no file.
    struct stat reached {};
    if (stat(requested.c_str(), &reached) == 0) {
        Judge(reached, target);
        char final[PATH_MAX];
        if (S_ISREG(reached.st_mode) && realpath(requested.c_str(), final) != nullptr) {
            target.Path = final;
        }
        return target;
    }
    if (errno != ENOENT) {
        target.Error = SystemError();
        return target;
    }
    // Nothing there: a name to create, or a link that dangles, whose target is created.
    fs::path path = requested;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            std::vector<char> link(
                static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
            const ssize_t length = readlink(path.c_str(), link.data(), link.size());
            if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
                target.Error =
                    length < 0 ? SystemError() : std::make_error_code(std::errc::io_error);
                return target;
            }
            const fs::path next(std::string(link.data(), static_cast<std::size_t>(length)));
            path = next.is_absolute() ? next : FolderOf(path) / next;
            if (!path.has_filename()) {
                target.Error = std::make_error_code(std::errc::invalid_argument);
                return target;
            }
            continue;
        }
        // Its folder must be there.
        struct stat folder {};
        if (stat(FolderOf(path).c_str(), &folder) != 0) {
            target.Error = SystemError();
        } else if (!S_ISDIR(folder.st_mode)) {
            target.Error = std::make_error_code(std::errc::not_a_directory);
        }
        target.Path = path;
        return target;
    }
    target.Error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return target;
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Create(const fs::path& target, std::error_code& error) {
    Discard();
    error.clear();
    targetPath_ = target;
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp",
                      static_cast<unsigned>(names_ != nullptr ? names_() : random()));
        fs::path candidate = target;
        candidate += suffix;
        // An interrupt waits until the new file is known to its handler, which removes it.
        sigset_t interrupts;
        sigset_t before;
        sigemptyset(&interrupts);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&interrupts, signal);
        }
        pthread_sigmask(SIG_BLOCK, &interrupts, &before);
        // Exclusive, and never through a link planted under the name.
        const int descriptor =
            open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int openError = errno;
        if (descriptor >= 0) {
            descriptor_ = descriptor;
            temporaryPath_ = candidate;
            RegisterPending(temporaryPath_);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (descriptor >= 0) {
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
    }
    return true;
}

bool OutputFile::Commit(std::error_code& error) {
    if (descriptor_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (fsync(descriptor_) != 0) {
        error = SystemError();
        Discard();
        return false;
    }
    // The replaced file's owner, group and permission bits; a new file gets what the umask
    // leaves of 0666, as any file the user creates.
    struct stat old {};
    if (stat(targetPath_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (fchown(descriptor_, old.st_uid, old.st_gid) != 0) {
            // Not the superuser: the group may still be one of the user's own.
            [[maybe_unused]] const int ignored =
                fchown(descriptor_, static_cast<uid_t>(-1), old.st_gid);
        }
        // After the owner, which may clear the set-user-ID bits.
        fchmod(descriptor_, old.st_mode & 07777);
    } else {
        fchmod(descriptor_, 0666 & ~CurrentUmask());
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) {
        error = SystemError();
        Discard();
        return false;
    }
    if (rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        error = SystemError();
        Discard();
        return false;
    }
    Pending.store(false);
    temporaryPath_.clear();
    // The rename itself reaches the disk with the folder's own sync. A file system that cannot
    // sync a folder has already done what it can.
    const int folder = open(FolderOf(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void OutputFile::Discard() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        Pending.store(false);
        temporaryPath_.clear();
    }
}

void RemoveTemporaryOutputNow() {
    if (Pending.load()) {
        unlink(PendingPath);
    }
}

bool TemporaryOutputPending() {
    return Pending.load();
}

void RemoveTemporaryOutputOnInterrupt() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace jvtmerge
