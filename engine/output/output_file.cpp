// What the merged file does the same on every system: the end of a commit that does not replace
// the target, and the verdict for a caller that writes nothing.
#include "output/output_file.h"

#include "output/target_verdict.h"
#include "system/pending_output.h"

namespace jvtmerge {

bool OutputFile::Commit(std::error_code& error) {
    return Seal(error) && PutInPlace(error);
}

bool OutputFile::BeginPutInPlace(std::error_code& error, bool releaseOnFailure) {
    if (!sealed_) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    sealed_ = false;
    releaseOnFailure_ = releaseOnFailure;
    // Once the new file is in place the run has succeeded, whatever signal or console event
    // comes. Until then one held back acts as soon as the file is known not to be put in place:
    // the run ends as it ends it.
    HoldInterrupts();
    return true;
}

bool OutputFile::NotReplaced(std::error_code reason, std::error_code& error) {
    error = reason;
    Discard();
    if (releaseOnFailure_) {
        ReleaseInterrupts();
    }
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

bool SameTarget(const OutputTarget& first, const OutputTarget& second) {
    const FileIdentity one = IdentifyFile(first.Path);
    const FileIdentity other = IdentifyFile(second.Path);
    if (one.Known || other.Known) {
        return one.SameFile(other);
    }
    const auto folder = [](const std::filesystem::path& path) {
        return IdentifyFile(path.has_parent_path() ? path.parent_path()
                                                   : std::filesystem::path("."));
    };
    return folder(first.Path).SameFile(folder(second.Path)) &&
           SameEntryName(first.Path.filename(), second.Path.filename());
}

PutInTurnResult PutInTurn(OutputFile& first, OutputFile& second, std::error_code& firstError,
                          std::error_code& secondError) {
    // Held before the first rename, so that no signal comes between the two.
    HoldInterrupts();
    if (!first.PutInPlace(firstError)) {
        second.Discard();
        return PutInTurnResult::Neither;
    }
    return second.PutInPlace(secondError, false) ? PutInTurnResult::Both
                                                 : PutInTurnResult::FirstOnly;
}

} // namespace jvtmerge
