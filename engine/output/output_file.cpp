// What the merged file does the same on every system: the end of a commit that does not replace
// the target, and the verdict for a caller that writes nothing.
#include "output/output_file.h"

#include "output/target_verdict.h"
#include "system/pending_output.h"

namespace jvtmerge {

bool OutputFile::NotReplaced(std::error_code reason, std::error_code& error) {
    error = reason;
    Discard();
    ReleaseInterrupts();
    return false;
}

bool OutputFile::StillAccepted(const TargetFacts& facts, std::error_code& error) {
    const OutputTarget now = JudgeTarget(facts, inputs_);
    if (Accepted(now)) {
        return true;
    }
    refused_ = now;
    return NotReplaced(RefusalError(now), error);
}

OutputTarget ResolveOutputTarget(const std::filesystem::path& requested,
                                 const std::vector<FileIdentity>& inputs) {
    OutputFile file;
    return file.Open(requested, inputs);
}

} // namespace jvtmerge
