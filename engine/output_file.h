// The merged file on disk. It is written beside the file it replaces, under a temporary name
// that is created exclusively, synced, and renamed over the target in one step, so that the old
// file stays whole until the new one is complete and safe.
#pragma once

#include "byte_sink.h"
#include "merge_problem.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace jvtmerge {

struct OutputTarget {
    std::filesystem::path Path; // the file to replace or create: symbolic links followed
    bool Exists = false;
    OutputRefusal Refusal = OutputRefusal::None; // it exists but must not be replaced
    std::error_code Error;                       // it cannot be written at all, and why
};

// Follows `requested` through symbolic links to the file a merge would replace, or create when
// it does not exist (a dangling link names it), and says whether that may be done: a folder is
// an error, a device, pipe or socket and a file whose permission bits give no write permission
// (to anyone, for the superuser) are refused. Changes nothing.
OutputTarget ResolveOutputTarget(const std::filesystem::path& requested);

// Owns the temporary file of one merged file: Create makes it, Write fills it, Commit syncs it,
// gives it the old file's permissions (and owner and group, where the process may set them) and
// renames it over the target. Dropped without a commit, it removes the temporary file and leaves
// the target as it was.
class OutputFile final : public ByteSink {
public:
    // Where the 8 hex digits of the temporary names come from: a random source unless given.
    using NameSource = std::uint32_t (*)();
    explicit OutputFile(NameSource names = nullptr) : names_(names) {}
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `target` as ResolveOutputTarget gives it. The temporary file is "<target>.<8 hex>.tmp",
    // readable by its owner only until Commit. Returns false with `error` set.
    bool Create(const std::filesystem::path& target, std::error_code& error);
    bool Write(std::string_view bytes, std::error_code& error) override;
    bool Commit(std::error_code& error) override;
    // Closes and removes the temporary file, if there is one.
    void Discard();

    const std::filesystem::path& TemporaryPath() const { return temporaryPath_; }

private:
    NameSource names_;
    std::filesystem::path targetPath_;
    std::filesystem::path temporaryPath_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// For a front end: makes SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing
// the console) remove the temporary file of the output being written, if any, and end the
// process at once with status 128 + the signal's number (2, 15, 1; Ctrl-Break counts as 21). A
// signal that the process was started ignoring stays ignored.
void RemoveTemporaryOutputOnInterrupt();

// Removes the temporary file of the output being written, if any. Safe in a signal handler and
// in a new-handler, where nothing may be allocated.
void RemoveTemporaryOutputNow();

// True while an output's temporary file exists.
bool TemporaryOutputPending();

} // namespace jvtmerge
