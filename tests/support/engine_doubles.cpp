// The engine driven without its files.
#include "engine_doubles.h"

#include <algorithm>
#include <stdexcept>

namespace jvtmerge::test {

bool MemorySink::Write(std::string_view bytes, std::error_code& error) {
    ++Writes;
    if (Bytes.size() + bytes.size() > FailAt) {
        // Keeps only what fits below the limit: with FailAt 10 and 8 bytes held, a write of 5
        // keeps 2 and fails. The min stops the subtraction from wrapping when more than FailAt is
        // already held.
        Bytes.append(bytes.substr(0, FailAt - std::min(FailAt, Bytes.size())));
        error = Error;
        return false;
    }
    Bytes.append(bytes);
    return true;
}

bool MemorySink::Commit(std::error_code& error) {
    if (FailCommit) {
        error = Error;
        return false;
    }
    Committed = true;
    return true;
}

long FeedPass(MergeWorkspace& workspace, int passNumber, std::string_view bytes) {
    TimetableReader input;
    // Passes count from 1 but RunFile::Input from 0, so pass 1 reads input 0.
    BeginPass(workspace, RunFile::Input(passNumber - 1), input);
    workspace.InputText.Append(bytes);
    MergeProblem problem;
    switch (ReadPassText(workspace, input, problem)) {
    case PassEnd::Complete:
        return 0;
    case PassEnd::FormatError:
        return problem.LineNumber;
    case PassEnd::Failed:
        break;
    }
    // Reached only through PassEnd::Failed, as the other ends return above.
    throw std::invalid_argument("bytes that are not code page 932 text or pass a capacity");
}

} // namespace jvtmerge::test
