// Shared by the tests: code page 932 fixtures from UTF-16 literals, temporary folders,
// whole-file reading and writing, and programs started as the user starts them.
#include "test_support.h"

#include "system/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace jvtmerge::test {

namespace fs = std::filesystem;

// A write that ends exactly at FailAt succeeds; one that would pass it keeps the part that fits
// and fails. With FailAt 10 and 8 bytes held, a write of 5 keeps 2. Failed calls count in Writes
// too.
bool MemorySink::Write(std::string_view bytes, std::error_code& error) {
    ++Writes;
    if (Bytes.size() + bytes.size() > FailAt) {
        // The min keeps the unsigned subtraction from wrapping when a test sets FailAt below what
        // is already held; nothing more is kept then.
        Bytes.append(bytes.substr(0, FailAt - std::min(FailAt, Bytes.size())));
        error = Error;
        return false;
    }
    Bytes.append(bytes);
    return true;
}

// A failed commit leaves Committed false and the bytes in place, so a test can still look at both.
bool MemorySink::Commit(std::error_code& error) {
    if (FailCommit) {
        error = Error;
        return false;
    }
    Committed = true;
    return true;
}

// Puts the bytes straight into the workspace's InputText where a run would read a file. Pass
// numbers start at 1 and input files at 0, so pass 1 reads as Input(0).
long FeedPass(MergeWorkspace& workspace, int passNumber, std::string_view bytes) {
    TimetableReader input;
    BeginPass(workspace, RunFile::Input(passNumber - 1), input);
    workspace.InputText.Append(bytes);
    MergeProblem problem;
    switch (ReadPassText(workspace, input, problem)) {
    case PassEnd::Complete:
        return 0;
    case PassEnd::FormatError:
        return problem.LineNumber;
    // Thrown rather than returned, so that an unusable fixture is not taken for a clean pass or
    // for a line number.
    case PassEnd::Failed:
        break;
    }
    throw std::invalid_argument("bytes that are not code page 932 text or pass a capacity");
}

// copy_file without options throws when the target exists, so `folder` must not hold either file
// yet.
void CopyExamples(const fs::path& folder) {
    fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "north.jvt", folder / "north.jvt");
    fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "south.jvt", folder / "south.jvt");
}

// The expected text is a stored file, not the result of a merge made here, so it can be held
// against what the program writes.
std::string ExamplesMerged() {
    return ReadBytes(fs::path(JVTMERGE_TEST_DATA) / "north_.jvt");
}

#ifdef _WIN32

namespace {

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
    // An empty argument must be quoted, or it would vanish from the command line and shift those
    // after it.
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
        // Backslashes are special only before a quote: a\"b becomes a\\\"b inside the quotes, one
        // backslash doubled and one more for the quote. Before another character they are written
        // as they were.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Backslashes at the end stand before the closing quote, so they are doubled too; otherwise
    // the last one would escape it and the argument would run on into the next.
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

// An empty path means the null device, which is opened as existing; a named output file is created
// or emptied. The security attributes let the child inherit the handle, and the wide sharing lets
// the test open the file while the child holds it.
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
    // By convention the first word of the command line is the program itself, and the child's
    // parser takes it as argv[0].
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
    // Taken before the CloseHandle calls, which could overwrite it.
    const DWORD error = GetLastError();
    // The child has its own copies by now. These are closed whether or not it started, so the test
    // does not keep the output files open.
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (!started) {
        ADD_FAILURE() << "cannot start " << program << ": error " << error;
        return;
    }
    // Only the process handle is needed for waiting, reading the exit code and terminating.
    CloseHandle(process.hThread);
    handle_ = process.hProcess;
}

ChildProcess::~ChildProcess() {
    if (handle_ != nullptr) {
        // TerminateProcess only asks for the end; the wait makes sure the process is gone before
        // the destructor returns.
        if (Running()) {
            TerminateProcess(handle_, 1);
            WaitForSingleObject(handle_, INFINITE);
        }
        CloseHandle(handle_);
    }
}

bool ChildProcess::Started() const {
    return handle_ != nullptr;
}

// Polls without blocking and records the exit code the first time it sees the end. After that
// `ended_` answers without asking the system again.
bool ChildProcess::Running() {
    if (handle_ == nullptr || ended_) {
        return false;
    }
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0) {
        return true;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(handle_, &code)) {
        // The code is unsigned: an end by access violation, 0xC0000005, shows as -1073741819.
        end_.Status = static_cast<int>(code);
    }
    ended_ = true;
    return false;
}

ChildEnd ChildProcess::Wait() {
    if (handle_ != nullptr && !ended_) {
        WaitForSingleObject(handle_, INFINITE);
        // Called for its side effect: it stores the exit code in `end_` and sets `ended_`.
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
    // These pointers lead into the strings of `words`, which must not change from here until exec.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string folder = options.WorkingFolder.string();
    const std::string out = options.StdoutPath.empty() ? "/dev/null" : options.StdoutPath.string();
    const std::string err = options.StderrPath.empty() ? "/dev/null" : options.StderrPath.string();
    // The child reports a failed exec through this pipe, which exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }

    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask outlives exec, so a signal blocked in the test would stay blocked in the
        // program.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        // Ignored signals stay ignored across exec, so they are reset first. The caller's own list
        // comes after, or this loop would undo it.
        for (int signal = 1; signal < NSIG; ++signal) {
            action.sa_handler = SIG_DFL;
            sigaction(signal, &action, nullptr); // fails harmlessly for SIGKILL and SIGSTOP
        }
        for (const int signal : options.IgnoredSignals) {
            action.sa_handler = SIG_IGN;
            sigaction(signal, &action, nullptr);
        }
        const int in = open("/dev/null", O_RDONLY);
        // The output files are opened before chdir, so relative paths count from the test's folder
        // and not from WorkingFolder.
        const int stdoutFile = options.StdoutDescriptor >= 0
                                   ? options.StdoutDescriptor
                                   : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int stderrFile = options.StderrDescriptor >= 0
                                   ? options.StderrDescriptor
                                   : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const rlimit limit{options.AddressSpaceLimit, options.AddressSpaceLimit};
        const rlimit sizeLimit{options.FileSizeLimit, options.FileSizeLimit};
        // Each step runs only if those before it succeeded, so errno below belongs to the first
        // that failed. The limits come last, just before exec, so the setup is not held to them.
        if ((folder.empty() || chdir(folder.c_str()) == 0) && in >= 0 && stdoutFile >= 0 &&
            stderrFile >= 0 && dup2(in, 0) == 0 && dup2(stdoutFile, 1) == 1 &&
            dup2(stderrFile, 2) == 2 &&
            (options.AddressSpaceLimit == 0 || setrlimit(RLIMIT_AS, &limit) == 0) &&
            (options.FileSizeLimit == 0 || setrlimit(RLIMIT_FSIZE, &sizeLimit) == 0)) {
            execv(argv[0], argv.data());
        }
        // Reached only when a step or execv failed, since a successful execv does not return.
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = write(report[1], &error, sizeof error);
        // Unlike exit, _exit skips the exit handlers and stdio buffers copied from the test, whose
        // pending output would otherwise appear twice.
        _exit(127);
    }
    // The parent must let go of its write end, or the read below would never see the end of the
    // pipe.
    close(report[1]);
    int error = 0;
    // Blocks until exec closes the child's end, which reads as 0 bytes and means success, or until
    // a whole errno arrives. So a constructed object has got past exec.
    const bool failed = pid < 0 || read(report[0], &error, sizeof error) == sizeof error;
    close(report[0]);
    if (failed) {
        ADD_FAILURE() << "cannot start " << program << ": "
                      << std::strerror(pid < 0 ? errno : error);
        if (pid > 0) {
            // Collects the child that failed to exec, which would otherwise stay as a zombie.
            // `pid_` stays -1, so Started is false.
            waitpid(pid, nullptr, 0);
        }
        return;
    }
    pid_ = pid;
}

// SIGKILL cannot be caught or ignored, so the Wait after it comes back, and it also collects the
// process.
ChildProcess::~ChildProcess() {
    if (Running()) {
        kill(pid_, SIGKILL);
        Wait();
    }
}

bool ChildProcess::Started() const {
    return pid_ > 0;
}

namespace {

// An exit with status 3 gives Status 3 and Signal 0; an end by SIGKILL gives Status -1 and Signal
// 9.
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
    // With WNOHANG the result is 0 while the child runs. Once it returns the pid, the child has
    // been collected and the system may reuse that number, so `ended_` keeps later calls from
    // waiting on it or killing it.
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
        // Set even if wait4 failed, so a later call does not wait again; `end_` then keeps its
        // defaults.
        ended_ = true;
    }
    return end_;
}

#endif

#ifdef _WIN32

namespace {

// The first call rejects malformed bytes by returning length 0, so `wide` comes back empty with
// `valid` false.
std::wstring WideFrom(unsigned codePage, std::string_view bytes, bool& valid) {
    const int size = static_cast<int>(bytes.size());
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    valid = bytes.empty() || length > 0;
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

std::string Encoded(unsigned codePage, std::wstring_view wide, bool& held) {
    const int size = static_cast<int>(wide.size());
    BOOL lacking = FALSE;
    // The API refuses this pointer for CP_UTF8. For other code pages it reports a character that
    // had to be replaced, which makes `held` false.
    BOOL* lackingFlag = codePage == CP_UTF8 ? nullptr : &lacking;
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, lackingFlag);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), length, nullptr,
                        lackingFlag);
    held = !lacking && (wide.empty() || length > 0);
    return out;
}

} // namespace

unsigned RedirectedCodePage() {
    bool held = false;
    // Tries a Japanese message in the ANSI code page and falls back to UTF-8 if a character is
    // lost.
    Encoded(GetACP(), L"上り側ファイルを読み込めません", held);
    return held ? GetACP() : CP_UTF8;
}

std::string RedirectedBytes(std::string_view text, unsigned codePage) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    bool valid = false;
    bool held = false;
    // The conversion goes by way of UTF-16; the check below needs both halves to have worked.
    const std::string bytes = Encoded(codePage, WideFrom(CP_UTF8, lines, valid), held);
    EXPECT_TRUE(valid && held) << "code page " << codePage << " does not hold: " << text;
    return bytes;
}

namespace {

std::string PrintedText(const std::string& bytes) {
    const unsigned codePage = RedirectedCodePage();
    bool valid = false;
    const std::wstring wide = WideFrom(codePage, bytes, valid);
    EXPECT_TRUE(valid) << "not in code page " << codePage << ": "
                       << ::testing::PrintToString(bytes);
    bool held = false;
    std::string text = Encoded(CP_UTF8, wide, held);
    // Every line ends in CR LF, and no CR stands elsewhere.
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines += text[++i];
            continue;
        }
        // A stray CR or LF fails the test without stopping the loop, and stays in the result. The
        // position counts in the UTF-8 text, not in the printed bytes.
        EXPECT_FALSE(text[i] == '\n' || text[i] == '\r')
            << "a line end other than CR LF at " << i << ": " << ::testing::PrintToString(bytes);
        lines += text[i];
    }
    return lines;
}

} // namespace

#else

namespace {

std::string PrintedText(const std::string& bytes) {
    return bytes;
}

} // namespace

#endif

std::string ReadMessages(const fs::path& path) {
    return PrintedText(ReadBytes(path));
}

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& folder) {
    const TemporaryFolder logs;
    ChildOptions options;
    options.WorkingFolder = folder;
    options.StdoutPath = logs / "stdout";
    options.StderrPath = logs / "stderr";
    // Destroyed before `logs`, as the later of the two, so the program is ended before its output
    // folder goes.
    ChildProcess child(program, arguments, options);
    ProgramRun run;
    // The constructor has already added the failure; Status stays -1 and the texts empty, with no
    // attempt to read output.
    if (!child.Started()) {
        return run;
    }
    run.Status = child.Wait().Status;
    // Wait comes first, so that the output is read whole.
    run.Out = ReadMessages(options.StdoutPath);
    run.Err = ReadMessages(options.StderrPath);
    return run;
}

} // namespace jvtmerge::test
