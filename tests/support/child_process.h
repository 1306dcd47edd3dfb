// Programs started as the user starts them, the real command line among them: their exit status
// or signal and their peak memory, with what they print sent to files or descriptors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Defined in a build with AddressSanitizer, whose runtime reserves terabytes of address space
// at start: no address-space limit leaves it room.
#if defined(__SANITIZE_ADDRESS__)
#define JVTMERGE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JVTMERGE_ADDRESS_SANITIZER 1
#endif
#endif

namespace jvtmerge::test {

// How a test starts a program. Standard input is always the null device.
struct ChildOptions {
    std::filesystem::path WorkingFolder; // empty: the test's own
    std::filesystem::path StdoutPath;    // empty: the null device
    std::filesystem::path StderrPath;    // empty: the null device
#ifndef _WIN32
    int StdoutDescriptor = -1;            // one of the test's own, a pipe's end say; -1: StdoutPath
    int StderrDescriptor = -1;            // as StdoutDescriptor, for stderr
    std::uintmax_t AddressSpaceLimit = 0; // RLIMIT_AS, in bytes; 0: none
    std::uintmax_t FileSizeLimit = 0;     // RLIMIT_FSIZE, in bytes, as `ulimit -f` sets; 0: none
    // Set to SIG_IGN before the program starts, as nohup does; every other signal is otherwise
    // reset to its default, whatever the test was started with.
    std::vector<int> IgnoredSignals;
#endif
};

// How a program ended.
struct ChildEnd {
    int Status = -1;                      // its exit status; -1 when it did not exit by itself
    int Signal = 0;                       // POSIX: the signal that ended it, if one did
    std::uintmax_t PeakResidentBytes = 0; // POSIX: the most memory it held at once
};

// A program running beside the test. One still running when the object goes is ended, so
// that no test leaves a process behind.
class ChildProcess {
public:
    // Throws std::runtime_error, with the system's reason, when the program cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False once the program has ended; Wait then returns how, at once.
    bool Running();
    ChildEnd Wait();
#ifdef _WIN32
    void* Handle() const {
        return handle_;
    }
#else
    int Id() const {
        return pid_;
    }
#endif

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int pid_ = -1;
#endif
    bool ended_ = false;
    ChildEnd end_;
};

#ifndef _WIN32
// Opens the FIFO `path` for writing once `child` has opened it to read (by then the run has
// judged its output), calls `meanwhile`, and writes `bytes`. False when the program ended first
// or a minute passed.
bool FeedFifo(ChildProcess& child, const std::filesystem::path& path, const std::string& bytes,
              const std::function<void()>& meanwhile);
#endif

} // namespace jvtmerge::test
