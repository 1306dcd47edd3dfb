// The verdict on an output path, decided from what the system says of the entry it names: the
// same checks in the same order on every system. Each system's output file only gathers the
// facts.
#pragma once

#include "output/output_file.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace jvtmerge {

// What an entry is, as far as replacing it goes.
enum class TargetKind {
    Nothing,     // no such entry: a name to create
    Folder,      // a folder
    RegularFile, // a file on a disk
    Other,       // a device, a pipe, a socket, or a link that is not to be followed
};

// What the system says of the entry an output path reaches, its links followed as the output
// file follows them.
struct TargetFacts {
    std::filesystem::path Path; // the entry the links lead to
    std::error_code Error;      // the entry could not be looked at, or its folder is missing
    // A link on the way that belongs to another user, who could aim it anywhere: not followed.
    std::filesystem::path UntrustedLink;
    TargetKind Kind = TargetKind::Nothing;
    FileIdentity Identity; // for RegularFile
    bool ReadOnly = false; // for RegularFile: nobody may write it, by its permissions
};

// The verdict: an error where the facts could not be had; then an untrusted link is refused, a
// folder is an error, anything but a regular file is refused, and a regular file is refused when
// it is one of `inputs` (SameInput says which), and then when it is read-only.
OutputTarget JudgeTarget(const TargetFacts& facts, const std::vector<FileIdentity>& inputs);

// Whether the verdict lets the target be replaced or created.
bool Accepted(const OutputTarget& target);

// The error a commit that found the target refused fails with.
std::error_code RefusalError(const OutputTarget& target);

} // namespace jvtmerge
