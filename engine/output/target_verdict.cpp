// The verdict on an output path, the same on every system.
#include "output/target_verdict.h"

#include <system_error>

namespace jvtmerge {

// Each check returns at its first finding, so a verdict never carries both an Error and a Refusal.
OutputTarget JudgeTarget(const TargetFacts& facts, const std::vector<FileIdentity>& inputs) {
    OutputTarget target;
    target.Path = facts.Path;
    if (facts.Error) {
        target.Error = facts.Error;
        return target;
    }
    if (!facts.UntrustedLink.empty()) {
        target.Refusal = OutputRefusal::UntrustedLink;
        target.Link = facts.UntrustedLink;
        return target;
    }
    switch (facts.Kind) {
    case TargetKind::Nothing:
        // Refusal and Error keep their defaults here, so Accepted lets a new name be created.
        return target;
    case TargetKind::Folder:
        target.Error = std::make_error_code(std::errc::is_a_directory);
        return target;
    case TargetKind::Other:
        target.Refusal = OutputRefusal::NotAFile;
        return target;
    case TargetKind::RegularFile:
        break;
    }
    // Replacing an input would lose what the user gave.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Identities are compared, not paths, so an input reached through a hard link is still
        // found.
        if (facts.Identity.SameFile(inputs[i])) {
            target.Refusal = OutputRefusal::SameAsInput;
            // Zero-based index of the first match: a target matching only the second input gives
            // 1.
            target.SameInput = static_cast<int>(i);
            return target;
        }
    }
    if (facts.ReadOnly) {
        target.Refusal = OutputRefusal::ReadOnly;
    }
    return target;
}

bool Accepted(const OutputTarget& target) {
    return target.Refusal == OutputRefusal::None && !target.Error;
}

// Call this only when Accepted is false: an accepted target would also yield
// operation_not_permitted.
std::error_code RefusalError(const OutputTarget& target) {
    return target.Error ? target.Error : std::make_error_code(std::errc::operation_not_permitted);
}

} // namespace jvtmerge
