// The engine driven without its files: a sink that keeps the merged bytes in memory and can be
// made to fail, and one pass run over bytes already in memory.
#pragma once

#include "jvtmerge/byte_sink.h"
#include "merge/merge_run.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace jvtmerge::test {

// A sink that keeps what it is given in memory, and fails with `error` once `failAt` bytes have
// been taken (writing the bytes before it), or in Commit when `failCommit` is set.
class MemorySink final : public ByteSink {
public:
    bool Write(std::string_view bytes, std::error_code& error) override;
    bool Commit(std::error_code& error) override;

    std::string Bytes;
    bool Committed = false;
    std::size_t FailAt = static_cast<std::size_t>(-1);
    bool FailCommit = false;
    std::error_code Error = std::make_error_code(std::errc::io_error);
    int Writes = 0;
};

// Runs one pass over `bytes` as the merge run does, without its files. Returns the number of the
// line that set FormatError, or 0 when none did; throws std::invalid_argument for bytes that are
// not code page 932 text or pass a capacity.
long FeedPass(MergeWorkspace& workspace, int passNumber, std::string_view bytes);

} // namespace jvtmerge::test
