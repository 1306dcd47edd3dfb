// Linked only into the fault-test build of the command line: makes the merged file's writes fail
// as JVTMERGE_TEST_WRITE_FAULT says ("ENOSPC:4096" fails every byte from offset 4096 on with
// ENOSPC; EIO likewise), so that a test can fail a write even as root.
#include "timetable_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

std::uintmax_t FailFrom = 0;
int FailWith = 0;

std::size_t FailingWrite(std::uintmax_t written, std::size_t size, std::error_code& error) {
    if (written + size <= FailFrom) {
        return size;
    }
    error = std::error_code(FailWith, std::generic_category());
    return written >= FailFrom ? 0 : static_cast<std::size_t>(FailFrom - written);
}

[[maybe_unused]] const bool Installed = [] {
    const char* setting = std::getenv("JVTMERGE_TEST_WRITE_FAULT");
    if (setting == nullptr) {
        return false;
    }
    const std::string_view text(setting);
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    FailWith = name == "ENOSPC" ? ENOSPC : EIO;
    FailFrom =
        colon == std::string_view::npos ? 0 : std::strtoull(setting + colon + 1, nullptr, 10);
    jvtmerge::SetOutputWriteFault(FailingWrite);
    return true;
}();

} // namespace
