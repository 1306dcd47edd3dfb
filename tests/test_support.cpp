// Shared by the tests: code page 932 fixtures from UTF-16 literals, temporary folders,
// whole-file reading and writing, and programs started as the user starts them.
#include "test_support.h"

#include "platform.h"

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

std::string Cp932(std::u16string_view text) {
    std::string bytes;
    if (!EncodeCp932(text, bytes)) {
        throw std::invalid_argument("fixture text has no code page 932 form");
    }
    return bytes;
}

std::string Cp932Lines(std::initializer_list<std::u16string_view> lines) {
    return Cp932Lines(std::vector<std::u16string_view>(lines));
}

std::string Cp932Lines(const std::vector<std::u16string_view>& lines) {
    std::u16string text;
    for (const std::u16string_view line : lines) {
        text.append(line);
        text.append(u"\r\n");
    }
    return Cp932(text);
}

std::u16string Utf16(std::string_view bytes) {
    std::u16string text;
    std::size_t badOffset = 0;
    if (!DecodeCp932(bytes, text, badOffset)) {
        throw std::invalid_argument("bytes are not code page 932 text");
    }
    return text;
}

std::string Utf8Of(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool MemorySink::Write(std::string_view bytes, std::error_code& error) {
    ++Writes;
    if (Bytes.size() + bytes.size() > FailAt) {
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
    BeginPass(workspace, passNumber, input);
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
    throw std::invalid_argument("bytes that are not code page 932 text or pass a capacity");
}

void CopyExamples(const fs::path& folder) {
    fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "north.jvt", folder / "north.jvt");
    fs::copy_file(fs::path(JVTMERGE_EXAMPLES) / "south.jvt", folder / "south.jvt");
}

std::string ExamplesMerged() {
    return ReadBytes(fs::path(JVTMERGE_TEST_DATA) / "north_.jvt");
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

namespace {

// Each entry that `Iterator` walks from `folder`, named by its path from there, sorted and
// joined with blanks.
template <class Iterator> std::string ListEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : Iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : " ") + name;
    }
    return joined;
}

} // namespace

std::string ListFolder(const fs::path& folder) {
    return ListEntries<fs::directory_iterator>(folder);
}

std::string ListTree(const fs::path& folder) {
    return ListEntries<fs::recursive_directory_iterator>(folder);
}

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("jvtmerge-test-" + std::to_string(random()));
    fs::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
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
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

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
    const DWORD error = GetLastError();
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (!started) {
        ADD_FAILURE() << "cannot start " << program << ": error " << error;
        return;
    }
    CloseHandle(process.hThread);
    handle_ = process.hProcess;
}

ChildProcess::~ChildProcess() {
    if (handle_ != nullptr) {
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
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            action.sa_handler = SIG_DFL;
            sigaction(signal, &action, nullptr);
        }
        for (const int signal : options.IgnoredSignals) {
            action.sa_handler = SIG_IGN;
            sigaction(signal, &action, nullptr);
        }
        const int in = open("/dev/null", O_RDONLY);
        const int stdoutFile = options.StdoutDescriptor >= 0
                                   ? options.StdoutDescriptor
                                   : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int stderrFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const rlimit limit{options.AddressSpaceLimit, options.AddressSpaceLimit};
        if ((folder.empty() || chdir(folder.c_str()) == 0) && in >= 0 && stdoutFile >= 0 &&
            stderrFile >= 0 && dup2(in, 0) == 0 && dup2(stdoutFile, 1) == 1 &&
            dup2(stderrFile, 2) == 2 &&
            (options.AddressSpaceLimit == 0 || setrlimit(RLIMIT_AS, &limit) == 0)) {
            execv(argv[0], argv.data());
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    const bool failed = pid < 0 || read(report[0], &error, sizeof error) == sizeof error;
    close(report[0]);
    if (failed) {
        ADD_FAILURE() << "cannot start " << program << ": "
                      << std::strerror(pid < 0 ? errno : error);
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
        return;
    }
    pid_ = pid;
}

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

ChildEnd EndOf(int status) {
    ChildEnd end;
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
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
        return true;
    }
    end_ = EndOf(status);
    ended_ = true;
    return false;
}

ChildEnd ChildProcess::Wait() {
    if (pid_ > 0 && !ended_) {
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_) {
            end_ = EndOf(status);
        }
        ended_ = true;
    }
    return end_;
}

#endif

std::string ReadMessages(const fs::path& stderrPath) {
    const std::string bytes = ReadBytes(stderrPath);
#ifdef _WIN32
    const int size = static_cast<int>(bytes.size());
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wideLength);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
    return text;
#else
    return bytes;
#endif
}

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& folder) {
    const TemporaryFolder logs;
    ChildOptions options;
    options.WorkingFolder = folder;
    options.StdoutPath = logs / "stdout";
    options.StderrPath = logs / "stderr";
    ChildProcess child(program, arguments, options);
    ProgramRun run;
    if (!child.Started()) {
        return run;
    }
    run.Status = child.Wait().Status;
    run.Out = ReadBytes(options.StdoutPath);
    run.Err = ReadMessages(options.StderrPath);
    return run;
}

} // namespace jvtmerge::test
