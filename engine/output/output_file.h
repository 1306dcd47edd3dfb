// The merged file on disk. It is written beside the file it replaces, under a temporary name
// that is created exclusively, synced, and renamed over the target in one step, so that the old
// file stays whole until the new one is complete and safe.
#pragma once

#include "jvtmerge/byte_sink.h"
#include "jvtmerge/merge_problem.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace jvtmerge {

struct TargetFacts;

// Which file a name reaches: device and inode on POSIX, volume serial number and file index on
// Windows. Every spelling and every hard link of one file has the same identity.
struct FileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    bool Known = false; // false: the name reaches nothing that could be looked at
    bool Pipe = false;  // a pipe or FIFO, whose bytes can be read only once

    bool SameFile(const FileIdentity& other) const {
        return Known && other.Known && Volume == other.Volume && Index == other.Index;
    }
};

// The identity of the file `path` reaches, links followed.
FileIdentity IdentifyFile(const std::filesystem::path& path);

// Whether two names in one folder name one entry: byte for byte on POSIX, in any case on Windows.
bool SameEntryName(const std::filesystem::path& one, const std::filesystem::path& other);

// The verdict on an output path, before anything is read.
struct OutputTarget {
    std::filesystem::path Path; // the file to replace or create: symbolic links followed
    OutputRefusal Refusal = OutputRefusal::None; // it exists but must not be replaced
    std::error_code Error;                       // it cannot be written at all, and why
    int SameInput = -1;                          // for SameAsInput: which input it is
    std::filesystem::path Link;                  // for UntrustedLink: the link not followed
};

#ifdef _WIN32
// The two calls that put a new file in place on Windows, as the output file makes them:
// ReplaceFileW(replaced, replacement, backup, flags) over a file that exists, which keeps its
// DACL and attributes, and MoveFileExW(from, to, flags) where none does; each true on success and
// otherwise false with the thread's last error set. Null: the system's own. A test stands in for
// them to see how they are made and what follows a failure.
struct ReplaceCalls {
    bool (*Replace)(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                    unsigned long flags) = nullptr;
    bool (*Move)(const wchar_t* from, const wchar_t* to, unsigned long flags) = nullptr;
};
#endif

// Owns the temporary file of one merged file: Open finds and judges the target, Create makes the
// temporary file beside it, Write fills it, and Commit gives it the old file's permissions,
// owner, group, ACL and extended attributes (where the process may set them), syncs it and
// renames it over the target (on Windows, replaces it with ReplaceFileW, which keeps the old file's
// DACL and attributes, and puts the old file back when that fails half way). Dropped without a
// commit, it removes the temporary file and leaves the target as it was.
class OutputFile final : public ByteSink {
public:
    // Where the 8 hex digits of the temporary names come from: a random source unless given.
    using NameSource = std::uint32_t (*)();
    explicit OutputFile(NameSource names = nullptr) : names_(names) {}
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Follows `requested` through symbolic links to the file a merge would replace, or create
    // when it does not exist (a dangling link names it), and judges it: a folder, a link that
    // cannot be resolved and a missing folder are errors; a device, pipe or socket, a file whose
    // permission bits allow no writing (to anyone, for the superuser), a file that is one of
    // `inputs`, and on POSIX a link owned by neither the user nor the superuser are refused.
    // Changes nothing; keeps the target's folder for Create and Commit when the verdict is good.
    OutputTarget Open(const std::filesystem::path& requested,
                      const std::vector<FileIdentity>& inputs = {});
    // Creates the temporary file "jvtmerge-<8 hex>.tmp" in the target's folder, readable by its
    // owner only until Commit. Returns false with `error` set.
    bool Create(std::error_code& error);
    bool Write(std::string_view bytes, std::error_code& error) override;
    // Seal, then PutInPlace.
    bool Commit(std::error_code& error) override;
    // Gives the temporary file the old file's metadata, syncs and closes it: the new file is then
    // safe on the disk under its temporary name, for PutInPlace or Discard. On a failure the
    // temporary file is removed.
    bool Seal(std::error_code& error);
    // Puts the sealed file in place. The terminating signals are held from just before, until
    // the run ends; the target is judged again first: one that has meanwhile become something
    // Open would refuse is left alone, with Refused() saying why. When the file is not put in
    // place its temporary file is removed and, with `releaseOnFailure`, the signals released (a
    // held one then ends the process); without it they stay held, for a file that follows one
    // already in place.
    bool PutInPlace(std::error_code& error, bool releaseOnFailure = true);
    // Closes and removes the temporary file, if there is one.
    void Discard();

    const std::filesystem::path& TemporaryPath() const { return temporaryPath_; }
    // After a failed Commit: the target as it was found then, when that was the reason.
    const OutputTarget& Refused() const { return refused_; }

#ifdef _WIN32
    // With stand-ins for the calls that put the new file in place.
    OutputFile(NameSource names, const ReplaceCalls& calls) : names_(names), calls_(calls) {}
#endif

private:
    void CloseFolder();
    // The start of PutInPlace: false with `error` set unless sealed; then the interrupts held.
    bool BeginPutInPlace(std::error_code& error, bool releaseOnFailure);
    // The end of a commit that does not replace the target: `reason` in `error`, the temporary
    // file removed, and the signals held back since HoldInterrupts released. False.
    bool NotReplaced(std::error_code reason, std::error_code& error);
    // The target judged again from `facts` just before it is replaced: false, the commit ended
    // NotReplaced and the verdict in Refused(), when it is refused now.
    bool StillAccepted(const TargetFacts& facts, std::error_code& error);

    NameSource names_;
    bool sealed_ = false;
    bool releaseOnFailure_ = true;
    int pendingSlot_ = -1; // the emergency module's slot of the temporary file
    std::vector<FileIdentity> inputs_;
    std::filesystem::path targetPath_;
    std::filesystem::path temporaryPath_;
    OutputTarget refused_;
#ifdef _WIN32
    ReplaceCalls calls_;
    void* handle_ = nullptr;
#else
    int folder_ = -1;
    std::string targetName_;
    std::string temporaryName_;
    int descriptor_ = -1;
    std::uint64_t written_ = 0; // bytes written to the temporary file
    std::uint64_t started_ = 0; // of them, those whose writing to the disk has been started
#endif
};

// The verdict of OutputFile::Open, for a caller that writes nothing.
OutputTarget ResolveOutputTarget(const std::filesystem::path& requested,
                                 const std::vector<FileIdentity>& inputs = {});

// Whether two accepted targets are one file: the same file when either exists, else the same
// name (on Windows in any case) in the same folder.
bool SameTarget(const OutputTarget& first, const OutputTarget& second);

// Which of two sealed files PutInTurn put in place.
enum class PutInTurnResult {
    Both,
    Neither,   // the first could not be put in place: the second's temporary file is removed too
    FirstOnly, // the second could not: the first stands
};

// Puts two sealed files in place as one step of the run: `first`, and right after it `second`,
// under one hold of the signals, which stays until the run ends once the first stands. When the
// first cannot be put in place, nothing is (the signals are then released, and a held one ends
// the process with both temporary files removed); `firstError` or `secondError` says why.
PutInTurnResult PutInTurn(OutputFile& first, OutputFile& second, std::error_code& firstError,
                          std::error_code& secondError);

} // namespace jvtmerge
