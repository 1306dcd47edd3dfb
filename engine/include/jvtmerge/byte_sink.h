// Where the merged file's bytes go: the output file, or whatever a caller hands the merge instead.
#pragma once

#include <string_view>
#include <system_error>

namespace jvtmerge {

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Takes all of `bytes`, or returns false with `error` set; after a failure the sink is
    // asked for nothing more but to be dropped.
    virtual bool Write(std::string_view bytes, std::error_code& error) = 0;

    // Called once, after the last Write: makes what was written the output. Returns false with
    // `error` set when it cannot, and the output is then as it was before.
    virtual bool Commit(std::error_code& error) = 0;
};

} // namespace jvtmerge
