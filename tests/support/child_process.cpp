// Programs started as the user starts them: CreateProcessW on Windows, fork and exec elsewhere.
#include "child_process.h"

#include <stdexcept>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace jvtmerge::test {

namespace fs = std::filesystem;

namespace {

// The refusal of a program that cannot be started, with the system's reason.
std::runtime_error CannotStart(const fs::path& program, const std::string& reason) {
    // The name goes into the message as UTF-8 on both platforms: u8string yields char8_t, which
    // std::string does not take directly, so its bytes are copied one by one.
    const std::u8string name = program.u8string();
    return std::runtime_error("cannot start " + std::string(name.begin(), name.end()) + ": " +
                              reason);
}

} // namespace

#ifdef _WIN32

namespace {

// Two calls: the first, with no buffer, only counts the UTF-16 units, and the second fills a
// string of just that size. The length is passed explicitly, so no terminator is counted.
std::wstring Wide(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    std::wstring out(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), static_cast<int>(out.size()));
    return out;
}

// One argument as the C runtime's parser reads it back: quoted, with the backslashes before a
// quote doubled.
std::wstring Quoted(std::wstring_view argument) {
    // An argument free of blanks and quotes passes as it is, backslashes included. An empty one
    // must still be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote
        // they are doubled and one more escapes the quote, so a\"b is written a\\\"b; before
        // another character they stay as they were.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

// Opens a standard stream for the child, with the null device for an empty path. The handle is
// marked inheritable, without which the child could not use it, and a named output file is emptied
// or created. The sharing flags let the test open or delete the file while the program still holds
// it.
HANDLE Inheritable(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.empty() ? L"NUL" : path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write && !path.empty() ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options) {
    // A cross build names the program the host's way: made a Windows path here.
    const fs::path application = fs::absolute(program).make_preferred();
    // The program itself is the first word, which the child sees as argv[0]. The string is not
    // const because CreateProcessW may write into the command line it is given.
    std::wstring command = Quoted(application.native());
    for (const std::string& argument : arguments) {
        command += L" " + Quoted(Wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable({}, false);
    startup.hStdOutput = Inheritable(options.StdoutPath, true);
    startup.hStdError = Inheritable(options.StderrPath, true);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       options.WorkingFolder.empty() ? nullptr : options.WorkingFolder.c_str(),
                       &startup, &process);
    // Read before the handles are closed, as a later system call may overwrite it.
    const DWORD error = GetLastError();
    // Started or not, the test's own copies are closed here: a started child has inherited its
    // own.
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (!started) {
        throw CannotStart(program, "error " + std::to_string(error));
    }
    // Only the process handle is kept, for waiting and for the exit code; the destructor closes
    // it.
    CloseHandle(process.hThread);
    handle_ = process.hProcess;
}

ChildProcess::~ChildProcess() {
    if (handle_ != nullptr) {
        if (Running()) {
            TerminateProcess(handle_, 1);
            // TerminateProcess returns before the process is gone. Waiting ensures its files are
            // released, so that a test can then delete its folder.
            WaitForSingleObject(handle_, INFINITE);
        }
        CloseHandle(handle_);
    }
}

// Polls with a zero timeout. The first call that finds the program ended stores its exit code in
// end_ and sets ended_, and later calls answer from that.
bool ChildProcess::Running() {
    if (handle_ == nullptr || ended_) {
        return false;
    }
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0) {
        return true;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(handle_, &code)) {
        end_.Status = static_cast<int>(code);
    }
    ended_ = true;
    return false;
}

ChildEnd ChildProcess::Wait() {
    if (handle_ != nullptr && !ended_) {
        WaitForSingleObject(handle_, INFINITE);
        // Called for its effect: it fetches the exit code into end_.
        Running();
    }
    return end_;
}

#else

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options) {
    // Everything the child needs is made before fork: after it, only what is safe in a signal
    // handler may be called.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so they are taken only once it is complete:
    // growing it could move the strings.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string folder = options.WorkingFolder.string();
    const std::string out = options.StdoutPath.empty() ? "/dev/null" : options.StdoutPath.string();
    const std::string err = options.StderrPath.empty() ? "/dev/null" : options.StderrPath.string();
    // The child reports a failed exec through this pipe, which exec closes.
    int report[2];
    // Close-on-exec tells the outcomes apart: a successful exec closes the child's end and the
    // parent reads end-of-file, while a failure sends the errno value first.
    if (pipe2(report, O_CLOEXEC) != 0) {
        throw CannotStart(program, std::string("pipe: ") + std::strerror(errno));
    }

    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // The signal mask survives exec, so a signal blocked in the test would stay blocked in the
        // program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        for (int signal = 1; signal < NSIG; ++signal) {
            action.sa_handler = SIG_DFL;
            sigaction(signal, &action, nullptr); // fails harmlessly for SIGKILL and SIGSTOP
        }
        // This follows the reset above, which would otherwise undo it. An ignored signal stays
        // ignored across exec.
        for (const int signal : options.IgnoredSignals) {
            action.sa_handler = SIG_IGN;
            sigaction(signal, &action, nullptr);
        }
        const int in = open("/dev/null", O_RDONLY);
        // The output files are opened before chdir, so relative paths count from the test's
        // folder, not from WorkingFolder.
        const int stdoutFile = options.StdoutDescriptor >= 0
                                   ? options.StdoutDescriptor
                                   : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int stderrFile = options.StderrDescriptor >= 0
                                   ? options.StderrDescriptor
                                   : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const rlimit limit{options.AddressSpaceLimit, options.AddressSpaceLimit};
        const rlimit sizeLimit{options.FileSizeLimit, options.FileSizeLimit};
        // The steps run from left to right and stop at the first failure, leaving its errno for
        // the report. The limits come last, so they do not hinder the opens and dup2 calls before
        // them.
        if ((folder.empty() || chdir(folder.c_str()) == 0) && in >= 0 && stdoutFile >= 0 &&
            stderrFile >= 0 && dup2(in, 0) == 0 && dup2(stdoutFile, 1) == 1 &&
            dup2(stderrFile, 2) == 2 &&
            (options.AddressSpaceLimit == 0 || setrlimit(RLIMIT_AS, &limit) == 0) &&
            (options.FileSizeLimit == 0 || setrlimit(RLIMIT_FSIZE, &sizeLimit) == 0)) {
            execv(argv[0], argv.data());
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = write(report[1], &error, sizeof error);
        // _exit skips the exit handlers and stream buffers copied from the test, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    // The parent's copy of the write end must go first, or the read below would never see
    // end-of-file.
    close(report[1]);
    int error = 0;
    // Blocks until exec succeeds (no bytes) or the child sends a whole errno value, so the
    // constructor returns only once the program has replaced the forked copy.
    const bool failed = pid < 0 || read(report[0], &error, sizeof error) == sizeof error;
    close(report[0]);
    if (failed) {
        const std::string reason = std::strerror(pid < 0 ? errno : error);
        if (pid > 0) {
            // Reaps the child that could not exec, which would otherwise stay as a zombie: the
            // destructor does not run after a throw from the constructor.
            waitpid(pid, nullptr, 0);
        }
        throw CannotStart(program, reason);
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        // SIGKILL cannot be ignored or handled, so the Wait that follows does not hang on a
        // stubborn program, and it reaps the process.
        kill(pid_, SIGKILL);
        Wait();
    }
}

namespace {

// Either Status or Signal is set, the other keeping its default: exit(3) gives 3 and 0, a kill by
// SIGKILL gives -1 and 9.
ChildEnd EndOf(int status, const rusage& usage) {
    ChildEnd end;
    end.PeakResidentBytes = static_cast<std::uintmax_t>(usage.ru_maxrss) * 1024; // KiB on Linux
    if (WIFEXITED(status)) {
        end.Status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.Signal = WTERMSIG(status);
    }
    return end;
}

} // namespace

bool ChildProcess::Running() {
    if (pid_ <= 0 || ended_) {
        return false;
    }
    int status = 0;
    rusage usage{};
    // With WNOHANG, wait4 returns 0 while the program runs. Once it returns the id, the process is
    // reaped and cannot be asked again, so the result is kept in end_.
    if (wait4(pid_, &status, WNOHANG, &usage) != pid_) {
        return true;
    }
    end_ = EndOf(status, usage);
    ended_ = true;
    return false;
}

ChildEnd ChildProcess::Wait() {
    if (pid_ > 0 && !ended_) {
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) == pid_) {
            end_ = EndOf(status, usage);
        }
        ended_ = true;
    }
    return end_;
}

bool FeedFifo(ChildProcess& child, const fs::path& path, const std::string& bytes,
              const std::function<void()>& meanwhile) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int descriptor = -1;
    while (descriptor < 0 && child.Running() && std::chrono::steady_clock::now() < deadline) {
        // A nonblocking open for writing fails while nobody reads the FIFO. A blocking one would
        // hang here if the program ended without opening it, so the loop retries and checks the
        // child and the deadline.
        descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (descriptor < 0) {
        return false;
    }
    meanwhile();
    // Back to blocking mode, so that the write waits for the reader when `bytes` is more than the
    // pipe holds at once.
    fcntl(descriptor, F_SETFL, 0);
    const bool written =
        write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Closing the write end gives the reader its end-of-file.
    close(descriptor);
    return written;
}

#endif

} // namespace jvtmerge::test
