// Shared by the tests: code page 932 fixtures from UTF-16 literals, temporary folders,
// whole-file reading and writing, and programs started as the user starts them.
#pragma once

#include "fixtures.h"
#include "jvtmerge/byte_sink.h"
#include "merge/merge_run.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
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
// line that set FormatError, or 0 when none did; the bytes must be code page 932 text.
long FeedPass(MergeWorkspace& workspace, int passNumber, std::string_view bytes);

// Copies the examples north.jvt (an up-side file) and south.jvt (its down side) into `folder`.
void CopyExamples(const std::filesystem::path& folder);
// What those two merge into.
std::string ExamplesMerged();

// Names the rows of a parameterised test by their Name.
struct RowName {
    template <class Info> std::string operator()(const Info& row) const {
        return std::string(row.param.Name);
    }
};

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
    int Status = -1; // its exit status; -1 when it did not exit by itself, or never started
    int Signal = 0;  // POSIX: the signal that ended it, if one did
    std::uintmax_t PeakResidentBytes = 0; // POSIX: the most memory it held at once
};

// A program running beside the test. One still running when the object goes is ended, so
// that no test leaves a process behind.
class ChildProcess {
public:
    // Adds a failure to the test when the program cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const;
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

// What a program printed and how it ended.
struct ProgramRun {
    int Status = -1; // as ChildEnd::Status
    std::string Out;
    std::string Err;
};

// What the command line printed to a redirected stdout or stderr, as UTF-8 with "\n" line ends.
// On Windows it writes there in RedirectedCodePage() with "\r\n" line ends; bytes in another
// form add a failure.
std::string ReadMessages(const std::filesystem::path& path);
#ifdef _WIN32
// The code page of the command line's redirected output when its arguments take no character
// that the ANSI code page lacks: that code page when it holds the messages (932 does, 1252 does
// not), and otherwise UTF-8.
unsigned RedirectedCodePage();
// UTF-8 text in `codePage`, which must hold all of it, with "\n" line ends as "\r\n".
std::string RedirectedBytes(std::string_view text, unsigned codePage);
#endif

// Runs `program` in `folder` to its end. What it prints is kept outside `folder`, so that a
// test sees there only what the program left.
ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder);

} // namespace jvtmerge::test
