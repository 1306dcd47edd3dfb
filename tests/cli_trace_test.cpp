// jvtmerge-cli's system calls, recorded with strace while it merges: the protocol that leaves
// either the old file or the whole new one after a crash, checked call by call; and signals that
// come while the new file is being put in place, when putting it there fails.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;

const fs::path Cli = JVTMERGE_CLI;
const fs::path Breaker = JVTMERGE_PROTOCOL_BREAKER;
const std::string Strace = JVTMERGE_STRACE;

const std::string OldOutput = "the output of an earlier run\r\n";

// ---- Reading strace's output -------------------------------------------------------------------

// One system call as `strace -f -yy` writes it, or the end of a process ("+++").
struct Call {
    int Pid = 0;
    std::string Name;
    std::vector<std::string> Args; // as written; a descriptor with its path in <...>
    long long Result = 0;
    std::string ResultPath; // the path of a descriptor returned
    int ExitStatus = -1;    // for "+++ exited with N +++"; -1 for "+++ killed by ... +++"
    std::string Line;       // the whole call, for the messages
};

// Undoes strace's quoting of a string or a path: \", \\, \n, \t, \xHH and octal \NNN.
std::string Unquoted(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[++i];
        if (next == 'x' && i + 2 < text.size()) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (next >= '0' && next <= '7') {
            int value = 0;
            std::size_t digits = 0;
            for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                 ++digits, ++i) {
                value = value * 8 + (text[i] - '0');
            }
            --i;
            out.push_back(static_cast<char>(value));
        } else {
            out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next);
        }
    }
    return out;
}

// The closing quote of the string that opens at `text[open]`.
std::size_t StringEnd(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

// A "<" that opens a descriptor's path ("3</tmp/x>", "AT_FDCWD</tmp>", "/dev/null<char 1:3>"),
// unlike the ">" of "[128 => 16]".
bool OpensPath(std::string_view text, std::size_t at) {
    return text[at] == '<' && at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1])) != 0;
}

// The partner of the bracket at `text[open]`, brackets nested and strings skipped; in a path
// only its own angle brackets count.
std::size_t Closing(std::string_view text, std::size_t open) {
    std::string stack;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        const bool inPath = !stack.empty() && stack.back() == '<';
        if (c == '<' && (i == open || OpensPath(text, i))) {
            stack.push_back(c);
        } else if (inPath) {
            if (c == '>') {
                stack.pop_back();
            }
        } else if (c == '"') {
            i = StringEnd(text, i);
            if (i == std::string_view::npos) {
                return i;
            }
        } else if (c == '(' || c == '[' || c == '{') {
            stack.push_back(c);
        } else if (c == ')' || c == ']' || c == '}') {
            if (stack.empty()) {
                return std::string_view::npos;
            }
            stack.pop_back();
        } else {
            continue;
        }
        if (stack.empty()) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The arguments between the parentheses at `open` and `close`, split at the commas outside any
// bracket or string.
std::vector<std::string> SplitArguments(std::string_view text, std::size_t open,
                                        std::size_t close) {
    std::vector<std::string> args;
    const auto add = [&](std::size_t from, std::size_t to) {
        std::string_view arg = text.substr(from, to - from);
        while (arg.starts_with(' ')) {
            arg.remove_prefix(1);
        }
        args.emplace_back(arg);
    };
    std::size_t start = open + 1;
    for (std::size_t i = start; i < close && i != std::string_view::npos; ++i) {
        const char c = text[i];
        if (c == '"') {
            i = StringEnd(text, i);
        } else if (c == '(' || c == '[' || c == '{' || OpensPath(text, i)) {
            i = Closing(text, i);
        } else if (c == ',') {
            add(start, i);
            start = i + 1;
        }
    }
    if (close > open + 1) {
        add(start, close);
    }
    return args;
}

// A descriptor as -yy writes it, "3</tmp/x>" or "AT_FDCWD</tmp>": its number and its path.
struct Descriptor {
    int Number = -1;
    std::string Path;
};

constexpr int AtFdcwd = -100;

Descriptor ParseDescriptor(std::string_view text) {
    Descriptor descriptor;
    const std::size_t angle = text.find('<');
    const std::string_view number = text.substr(0, angle);
    if (number == "AT_FDCWD") {
        descriptor.Number = AtFdcwd;
    } else if (!number.empty() &&
               number.find_first_not_of("-0123456789") == std::string_view::npos) {
        descriptor.Number = std::stoi(std::string(number));
    }
    if (angle != std::string_view::npos) {
        const std::size_t close = Closing(text, angle);
        std::string_view path = text.substr(angle + 1, close - angle - 1);
        // -yy adds what a device is in a bracket of its own: "/dev/null<char 1:3>".
        path = path.substr(0, path.find('<'));
        descriptor.Path = Unquoted(path);
    }
    return descriptor;
}

// Reads strace's output: one call per line, joining a call that another process interrupted
// ("<unfinished ...>") with the line that resumes it ("<... NAME resumed>").
std::vector<Call> ParseTrace(const std::string& trace) {
    std::vector<Call> calls;
    std::map<int, std::string> unfinished;
    std::size_t lineStart = 0;
    while (lineStart < trace.size()) {
        std::size_t lineEnd = trace.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = trace.size();
        }
        std::string_view line(trace.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos ||
            line.substr(0, space).find_first_not_of("0123456789") != std::string_view::npos) {
            ADD_FAILURE() << "a line of the trace without its process: " << line;
            continue;
        }
        const int pid = std::stoi(std::string(line.substr(0, space)));
        std::string text(line.substr(space + 1));
        while (text.starts_with(" ")) {
            text.erase(0, 1);
        }
        constexpr std::string_view Cut = " <unfinished ...>";
        if (text.ends_with(Cut)) {
            unfinished[pid] = text.substr(0, text.size() - Cut.size());
            continue;
        }
        if (text.starts_with("<... ")) {
            const std::size_t resumed = text.find(" resumed>");
            if (resumed == std::string::npos || !unfinished.contains(pid)) {
                ADD_FAILURE() << "a resumed call that never began: " << line;
                continue;
            }
            text = unfinished[pid] + text.substr(resumed + 9);
            unfinished.erase(pid);
        }
        Call call;
        call.Pid = pid;
        call.Line = std::to_string(pid) + " " + text;
        if (text.starts_with("+++ ")) {
            unfinished.erase(pid); // a call it ended in, killed, is never resumed
            call.Name = "+++";
            constexpr std::string_view Exited = "+++ exited with ";
            call.ExitStatus = text.starts_with(Exited) ? std::stoi(text.substr(Exited.size())) : -1;
            calls.push_back(call);
            continue;
        }
        if (text.starts_with("--- ")) {
            continue; // a signal delivered: what it does shows in the calls and the end
        }
        const std::size_t open = text.find('(');
        const std::size_t close = open == std::string::npos ? open : Closing(text, open);
        if (close == std::string::npos) {
            ADD_FAILURE() << "a call that cannot be read: " << line;
            continue;
        }
        call.Name = text.substr(0, open);
        call.Args = SplitArguments(text, open, close);
        // strace pads short calls so that their results line up.
        std::string_view result = std::string_view(text).substr(close + 1);
        while (result.starts_with(' ')) {
            result.remove_prefix(1);
        }
        if (!result.starts_with("= ")) {
            ADD_FAILURE() << "a call without its result: " << line;
            continue;
        }
        result.remove_prefix(2);
        if (result.starts_with("?")) {
            call.Result = 0; // the process ended in it: exit, exit_group, a successful execve's
        } else {
            std::size_t used = 0;
            call.Result = std::stoll(std::string(result), &used, 0);
            result.remove_prefix(used);
            if (result.starts_with("<")) {
                call.ResultPath = ParseDescriptor("0" + std::string(result)).Path;
            }
        }
        calls.push_back(call);
    }
    for (const auto& [pid, text] : unfinished) {
        ADD_FAILURE() << "a call of process " << pid << " never resumed: " << text;
    }
    return calls;
}

// ---- The durability protocol -------------------------------------------------------------------

bool HasFlag(std::string_view flags, std::string_view flag) {
    for (std::size_t start = 0; start <= flags.size();) {
        const std::size_t bar = std::min(flags.find('|', start), flags.size());
        if (flags.substr(start, bar - start) == flag) {
            return true;
        }
        start = bar + 1;
    }
    return false;
}

// A descriptor of one process, as the protocol sees it.
struct OpenFile {
    std::string Path;
    bool New = false; // the file created exclusively for the new bytes
    bool CloseOnExec = false;
};

// Follows the calls and returns every breach of the protocol, in words; none when it holds.
// `target` is the file replaced or created (links followed). Nothing but the new file may be
// opened for writing: no input, not the target.
class ProtocolCheck {
public:
    ProtocolCheck(fs::path target, fs::path workingFolder)
        : target_(std::move(target)), folder_(target_.parent_path()),
          workingFolder_(std::move(workingFolder)) {}

    std::vector<std::string> Faults(const std::vector<Call>& calls) {
        for (const Call& call : calls) {
            if (mainPid_ == 0) {
                mainPid_ = call.Pid;
            }
            Follow(call);
        }
        if (newFile_.empty()) {
            Fault("no file was created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW) in " +
                  folder_.string());
        }
        if (newBytes_ == 0) {
            Fault("no byte was written to the new file");
        }
        if (!synced_) {
            Fault("the new file was never synced (fsync)");
        }
        if (!renamed_) {
            Fault("the new file was never renamed over " + target_.string());
        }
        if (!folderSynced_) {
            Fault("the folder " + folder_.string() + " was not synced after the rename");
        }
        if (exitStatus_ != 0) {
            Fault("the run did not exit 0 (" + std::to_string(exitStatus_) + ")");
        }
        return faults_;
    }

    std::uint64_t NewBytes() const { return newBytes_; }
    int Writes() const { return writes_; }

private:
    void Fault(const std::string& what, const Call* call = nullptr) {
        faults_.push_back(call != nullptr ? what + " in: " + call->Line : what);
    }

    std::map<int, OpenFile>& Files(int pid) { return files_[pid]; }

    std::string Folder(const Descriptor& at, int pid) {
        if (!at.Path.empty()) {
            return at.Path;
        }
        if (at.Number == AtFdcwd) {
            return Cwd(pid);
        }
        const auto found = Files(pid).find(at.Number);
        return found != Files(pid).end() ? found->second.Path : std::string();
    }

    std::string Cwd(int pid) {
        const auto found = cwd_.find(pid);
        return found != cwd_.end() ? found->second : workingFolder_.string();
    }

    // The path a name reaches from a folder's descriptor (or the working folder), as written:
    // links in it are not followed.
    std::string Resolve(const std::string& folder, const std::string& quoted) {
        if (quoted == "NULL") {
            return folder;
        }
        const std::string name = Unquoted(std::string_view(quoted).substr(1, quoted.size() - 2));
        const fs::path path =
            fs::path(name).is_absolute() ? fs::path(name) : fs::path(folder) / name;
        return path.lexically_normal().string();
    }
    std::string PathAt(const Call& call, std::size_t folderArg, std::size_t nameArg) {
        return Resolve(Folder(ParseDescriptor(call.Args.at(folderArg)), call.Pid),
                       call.Args.at(nameArg));
    }
    std::string PathArg(const Call& call, std::size_t nameArg) {
        return Resolve(Cwd(call.Pid), call.Args.at(nameArg));
    }

    bool InFolder(const std::string& path) const {
        return fs::path(path).lexically_normal().parent_path() == folder_;
    }

    // The descriptor argument `arg` of `call`, and whether it is the new file's.
    bool NewFileDescriptor(const Call& call, std::size_t arg, Descriptor& descriptor) {
        descriptor = ParseDescriptor(call.Args.at(arg));
        const auto found = Files(call.Pid).find(descriptor.Number);
        if (found != Files(call.Pid).end()) {
            if (descriptor.Path.empty()) {
                descriptor.Path = found->second.Path;
            }
            return found->second.New;
        }
        return false;
    }

    void Opened(const Call& call, const std::string& path, std::string_view flags) {
        const bool writing = HasFlag(flags, "O_WRONLY") || HasFlag(flags, "O_RDWR") ||
                             HasFlag(flags, "O_CREAT") || HasFlag(flags, "O_TRUNC") ||
                             HasFlag(flags, "O_APPEND") || HasFlag(flags, "O_TMPFILE");
        const bool exclusive = HasFlag(flags, "O_CREAT") && HasFlag(flags, "O_EXCL") &&
                               HasFlag(flags, "O_NOFOLLOW") && !HasFlag(flags, "O_TMPFILE");
        bool isNew = false;
        if (writing && exclusive && InFolder(path)) {
            if (call.Result < 0) {
                return; // the name was taken: another is tried
            }
            if (!newFile_.empty()) {
                Fault("another file was created in the target's folder", &call);
            } else {
                newFile_ = call.ResultPath.empty() ? path : call.ResultPath;
                isNew = true;
            }
        } else if (writing) {
            Fault("opened for writing, not as the new file", &call);
        }
        if (call.Result >= 0) {
            Files(call.Pid)[static_cast<int>(call.Result)] = {
                call.ResultPath.empty() ? path : call.ResultPath, isNew,
                HasFlag(flags, "O_CLOEXEC")};
        }
    }

    // A change to the new file's bytes or metadata: all of it must come before its sync.
    void ChangesNewFile(const Call& call, bool bytes) {
        if (synced_) {
            Fault("the new file was changed after its fsync", &call);
        }
        if (bytes && call.Result > 0) {
            newBytes_ += static_cast<std::uint64_t>(call.Result);
            ++writes_;
        }
    }

    void Follow(const Call& call) {
        const std::string& name = call.Name;
        Descriptor descriptor;
        if (name == "+++") {
            if (call.Pid == mainPid_) {
                exitStatus_ = call.ExitStatus;
            }
        } else if (name == "open" || name == "creat") {
            Opened(call, PathArg(call, 0),
                   name == "creat" ? "O_WRONLY|O_CREAT|O_TRUNC" : call.Args.at(1));
        } else if (name == "openat") {
            Opened(call, PathAt(call, 0, 1), call.Args.at(2));
        } else if (name == "openat2") {
            const std::string& how = call.Args.at(2);
            const std::size_t at = how.find("flags=");
            Opened(call, PathAt(call, 0, 1),
                   at == std::string::npos ? "" : how.substr(at + 6, how.find(',', at) - at - 6));
        } else if (name == "dup" || name == "dup2" || name == "dup3" ||
                   (name == "fcntl" && call.Args.size() > 1 &&
                    call.Args[1].starts_with("F_DUPFD"))) {
            if (call.Result >= 0) {
                const Descriptor from = ParseDescriptor(call.Args.at(0));
                const auto found = Files(call.Pid).find(from.Number);
                OpenFile copy =
                    found != Files(call.Pid).end() ? found->second : OpenFile{from.Path};
                copy.CloseOnExec = name == "dup3" ? HasFlag(call.Args.at(2), "O_CLOEXEC")
                                                  : call.Args.at(1) == "F_DUPFD_CLOEXEC";
                Files(call.Pid)[static_cast<int>(call.Result)] = copy;
            }
        } else if (name == "close") {
            Files(call.Pid).erase(ParseDescriptor(call.Args.at(0)).Number);
        } else if (name == "close_range") {
            // The last descriptor may be written "~0U": every one from the first on.
            const int first = std::stoi(call.Args.at(0));
            const long long last = call.Args.at(1).starts_with('~')
                                       ? std::numeric_limits<long long>::max()
                                       : std::stoll(call.Args.at(1), nullptr, 0);
            std::erase_if(Files(call.Pid), [&](const auto& entry) {
                return entry.first >= first && entry.first <= last;
            });
        } else if (name == "clone" || name == "clone3" || name == "fork" || name == "vfork") {
            if (call.Result > 0) {
                const int child = static_cast<int>(call.Result);
                files_[child] = Files(call.Pid);
                cwd_[child] = Cwd(call.Pid);
            }
        } else if (name == "execve" || name == "execveat") {
            if (call.Result == 0) {
                std::erase_if(Files(call.Pid),
                              [](const auto& entry) { return entry.second.CloseOnExec; });
            }
        } else if (name == "chdir") {
            if (call.Result == 0) {
                cwd_[call.Pid] = PathArg(call, 0);
            }
        } else if (name == "fchdir") {
            if (call.Result == 0) {
                cwd_[call.Pid] = ParseDescriptor(call.Args.at(0)).Path;
            }
        } else if (name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" ||
                   name == "pwritev2" || name == "sendfile" || name == "copy_file_range" ||
                   name == "splice" || name == "tee" || name == "vmsplice") {
            const std::size_t out = name == "copy_file_range" || name == "splice" ? 2
                                    : name == "tee"                               ? 1
                                                                                  : 0;
            const bool isNew = NewFileDescriptor(call, out, descriptor);
            // Besides the new file, bytes may go to the standard streams (the test's logs)
            // and to what holds no file: the sanitizer's runtime probes memory through a pipe.
            const bool noFile = descriptor.Path.starts_with("pipe:") ||
                                descriptor.Path.starts_with("socket:") ||
                                descriptor.Path.starts_with("anon_inode:");
            if (isNew) {
                ChangesNewFile(call, true);
            } else if (descriptor.Number != 1 && descriptor.Number != 2 && !noFile) {
                Fault("bytes written elsewhere than to the new file", &call);
            } else if (InFolder(descriptor.Path)) {
                Fault("a standard stream written into the target's folder", &call);
            }
        } else if (name == "ftruncate" || name == "fallocate" || name == "fchmod" ||
                   name == "fchown" || name == "fsetxattr" || name == "fremovexattr") {
            if (NewFileDescriptor(call, 0, descriptor)) {
                ChangesNewFile(call, false);
            } else {
                Fault("changes a file that is not the new one", &call);
            }
        } else if (name == "truncate" || name == "chmod" || name == "chown" || name == "lchown" ||
                   name == "setxattr" || name == "lsetxattr" || name == "removexattr" ||
                   name == "lremovexattr" || name == "utime" || name == "utimes") {
            Fault("changes a file by its name", &call);
        } else if (name == "fchmodat" || name == "fchownat" || name == "utimensat" ||
                   name == "futimesat") {
            Fault("changes a file by its name", &call);
        } else if (name == "mmap") {
            const int fd = ParseDescriptor(call.Args.at(4)).Number;
            if (fd >= 0 && HasFlag(call.Args.at(2), "PROT_WRITE") &&
                HasFlag(call.Args.at(3), "MAP_SHARED")) {
                Fault("a file mapped for writing", &call);
            }
        } else if (name == "fsync") {
            const bool isNew = NewFileDescriptor(call, 0, descriptor);
            if (call.Result != 0) {
                return;
            }
            if (isNew) {
                synced_ = true;
            } else if (renamed_ && fs::path(descriptor.Path) == folder_) {
                folderSynced_ = true;
            }
        } else if (name == "rename" || name == "renameat" || name == "renameat2") {
            const bool at = name != "rename";
            const std::string from = at ? PathAt(call, 0, 1) : PathArg(call, 0);
            const std::string to = at ? PathAt(call, 2, 3) : PathArg(call, 1);
            ++renames_;
            if (renames_ > 1 || from != newFile_ || to != target_.string() || call.Result != 0 ||
                (name == "renameat2" && call.Args.at(4) != "0")) {
                Fault("a rename other than the new file's over the target", &call);
            } else if (!synced_) {
                Fault("the new file was renamed before its fsync", &call);
            } else {
                renamed_ = true;
            }
        } else if (name == "unlink" || name == "unlinkat" || name == "rmdir" || name == "mkdir" ||
                   name == "mkdirat" || name == "mknod" || name == "mknodat" || name == "link" ||
                   name == "linkat" || name == "symlink" || name == "symlinkat") {
            Fault("creates or removes a name", &call);
        }
    }

    fs::path target_;
    fs::path folder_;
    fs::path workingFolder_;
    int mainPid_ = 0;
    std::map<int, std::map<int, OpenFile>> files_;
    std::map<int, std::string> cwd_;
    std::string newFile_;
    std::uint64_t newBytes_ = 0;
    int writes_ = 0;
    bool synced_ = false;
    int renames_ = 0;
    bool renamed_ = false;
    bool folderSynced_ = false;
    int exitStatus_ = -1;
    std::vector<std::string> faults_;
};

// ---- Running a traced program ------------------------------------------------------------------

struct TracedRun {
    ChildEnd End;
    std::string Err;
    std::vector<Call> Calls;
};

// Runs `program` in `folder` under strace, with `options` before the program, and `meanwhile`
// while it runs; when that fails, the run is killed. Its trace and what it prints are kept
// outside `folder`.
TracedRun RunTraced(const fs::path& program, const std::vector<std::string>& arguments,
                    const fs::path& folder, const std::vector<std::string>& options = {},
                    const std::function<bool(ChildProcess&)>& meanwhile = nullptr) {
    TracedRun run;
    if (Strace.empty()) {
        ADD_FAILURE() << "strace is not installed (package strace): scripts/test installs it";
        return run;
    }
    TemporaryFolder logs;
    // LeakSanitizer stops the program's threads with ptrace at exit, which a traced process
    // refuses: in the sanitizer build the leak check is left to the untraced tests.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string sanitizerOptions =
        (sanitizer != nullptr && *sanitizer != 0 ? std::string(sanitizer) + ":" : "") +
        "detect_leaks=0";
    std::vector<std::string> words{"-f",
                                   "-yy",
                                   "-q",
                                   "-s",
                                   "0",
                                   "-o",
                                   (logs / "trace").string(),
                                   "-E",
                                   "ASAN_OPTIONS=" + sanitizerOptions};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("--");
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    ChildOptions childOptions;
    childOptions.WorkingFolder = folder;
    childOptions.StderrPath = logs / "stderr";
    ChildProcess child(Strace, words, childOptions);
    if (meanwhile && !meanwhile(child) && child.Running()) {
        kill(child.Id(), SIGKILL);
    }
    run.End = child.Wait();
    run.Err = ReadBytes(logs / "stderr");
    run.Calls = ParseTrace(ReadBytes(logs / "trace"));
    return run;
}

// ---- The protocol on the real command line -----------------------------------------------------

// A file of the line 駅k–駅k+1, for five stretches that meet at shared stations, with a down and
// an up train that run through all of them and join into one record each.
std::string Stretch(int k) {
    const std::u16string first = u"駅" + Utf16(std::to_string(k));
    const std::u16string last = u"駅" + Utf16(std::to_string(k + 1));
    const std::u16string down =
        Utf16(std::to_string(600 + 10 * k) + "," + std::to_string(610 + 10 * k));
    const std::u16string up =
        Utf16(std::to_string(1710 - 10 * k) + "," + std::to_string(1700 - 10 * k));
    return Cp932Lines({u"[Korvel]", u"線", u"", u"[駅]", first + u",0", last + u",1", u"",
                       u"[下り]", u"101M,普通,0,0," + down, u"", u"[上り]",
                       u"102M,普通,0,0," + up});
}

// Several mebibytes, which the writer hands over in pieces.
std::string LargeFile() {
    std::string file = Cp932Lines({u"[駅]", u"北浜,0", u"", u"[下り]"});
    for (int train = 1; train <= 300; ++train) {
        file += std::to_string(train) + ",a,b,c," + std::string(20000, '9') + "\r\n";
    }
    return file;
}

// The rows of the tables below print as their Name where a check fails.
using test::PrintTo;

struct ProtocolCase {
    const char* Name;
    // Lays out the inputs (and any old output) in the folder; returns the arguments.
    std::function<std::vector<std::string>(const fs::path& dir)> Prepare;
    std::string Target; // the file that ends up replaced, from the folder
    int MinimumWrites = 1;
};

class CliProtocolTest : public ::testing::TestWithParam<ProtocolCase> {};

// A listing of names, one left out.
std::string Without(const std::string& listing, const std::string& name) {
    std::string kept;
    for (std::size_t start = 0; start < listing.size();) {
        const std::size_t end = std::min(listing.find(' ', start), listing.size());
        if (listing.compare(start, end - start, name) != 0) {
            kept += (kept.empty() ? "" : " ") + listing.substr(start, end - start);
        }
        start = end + 1;
    }
    return kept;
}

TEST_P(CliProtocolTest, WritesOnlyANewFileSyncsItRenamesItAndSyncsTheFolder) {
    const ProtocolCase& row = GetParam();
    TemporaryFolder folder;
    TemporaryFolder untraced;
    const fs::path dir = fs::canonical(folder.Path());
    const std::vector<std::string> arguments = row.Prepare(dir);
    row.Prepare(untraced.Path());
    const ProgramRun reference = RunProgram(Cli, arguments, untraced.Path());
    ASSERT_EQ(reference.Status, ExitMerged) << reference.Err;
    const std::string before = ListTree(dir);
    std::string link;
    if (fs::is_symlink(dir / "out.jvt")) {
        link = fs::read_symlink(dir / "out.jvt").string();
    }

    const TracedRun run = RunTraced(Cli, arguments, dir);
    EXPECT_EQ(run.End.Status, ExitMerged) << run.Err;
    ProtocolCheck check(dir / row.Target, dir);
    const std::vector<std::string> faults = check.Faults(run.Calls);
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
    // Every byte of the merged file went through the new file's writes, as many as it took.
    const std::string merged = ReadBytes(dir / row.Target);
    EXPECT_EQ(merged, ReadBytes(untraced / row.Target));
    EXPECT_EQ(check.NewBytes(), merged.size());
    EXPECT_GE(check.Writes(), row.MinimumWrites);
    // Nothing else came or went: the target was there before, or is the one new name.
    EXPECT_EQ(Without(ListTree(dir), row.Target), Without(before, row.Target));
    if (!link.empty()) {
        EXPECT_EQ(fs::read_symlink(dir / "out.jvt").string(), link);
    }
}

const ProtocolCase ProtocolCases[] = {
    {"NewOutput",
     [](const fs::path& dir) {
         CopyExamples(dir);
         return std::vector<std::string>{"north.jvt", "south.jvt", "-o", "out.jvt"};
     },
     "out.jvt"},
    {"ExistingOutput",
     [](const fs::path& dir) {
         CopyExamples(dir);
         WriteBytes(dir / "out.jvt", OldOutput);
         fs::permissions(dir / "out.jvt", fs::perms(0640));
         return std::vector<std::string>{"north.jvt", "south.jvt", "-o", "out.jvt"};
     },
     "out.jvt"},
    {"OutputThroughALink",
     [](const fs::path& dir) {
         CopyExamples(dir);
         fs::create_directory(dir / "real");
         WriteBytes(dir / "real" / "target.jvt", OldOutput);
         fs::create_symlink("real/target.jvt", dir / "out.jvt");
         return std::vector<std::string>{"north.jvt", "south.jvt", "-o", "out.jvt"};
     },
     "real/target.jvt"},
    {"SeveralMebibytesInPieces",
     [](const fs::path& dir) {
         WriteBytes(dir / "large.jvt", LargeFile());
         CopyExamples(dir);
         WriteBytes(dir / "large_.jvt", OldOutput);
         return std::vector<std::string>{"large.jvt", "south.jvt"};
     },
     "large_.jvt", 8},
    {"FiveFilesSharingStationsJoined",
     [](const fs::path& dir) {
         std::vector<std::string> arguments{"--shared-station", "--merge-trains"};
         for (int k = 1; k <= 5; ++k) {
             const std::string name = "s" + std::to_string(k) + ".jvt";
             WriteBytes(dir / name, Stretch(k));
             arguments.push_back(name);
         }
         arguments.insert(arguments.end(), {"-o", "line.jvt"});
         return arguments;
     },
     "line.jvt"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliProtocolTest, ::testing::ValuesIn(ProtocolCases), RowName{});

// The five stretches did join: the row above traces a merge that did what it was asked.
TEST(CliProtocolFixture, TheFiveStretchesJoinIntoOneTrainEachWay) {
    TemporaryFolder folder;
    std::vector<std::string> arguments{"--shared-station", "--merge-trains"};
    for (int k = 1; k <= 5; ++k) {
        WriteBytes(folder / ("s" + std::to_string(k) + ".jvt"), Stretch(k));
        arguments.push_back("s" + std::to_string(k) + ".jvt");
    }
    arguments.insert(arguments.end(), {"-o", "line.jvt"});
    const ProgramRun run = RunProgram(Cli, arguments, folder.Path());
    ASSERT_EQ(run.Status, ExitMerged) << run.Err;
    const std::string merged = ReadBytes(folder / "line.jvt");
    EXPECT_NE(merged.find(Cp932Lines({u"[下り]", u"101M,普通,0,0,610,620,630,640,650,660", u""})),
              std::string::npos)
        << merged;
    EXPECT_NE(merged.find(Cp932Lines({u"[上り]", u"102M,普通,0,0,1700,1690,1680,1670,1660,1650"})),
              std::string::npos)
        << merged;
}

// With a report, both new files are synced before either is put in place; the merged file is
// renamed first and the report right after it, with the signals held from before the first
// rename on, and the folder is synced after each.
TEST(CliReportProtocol, BothFilesSyncedThenTheMergedFileAndTheReportRenamedUnderOneHold) {
    TemporaryFolder folder;
    const fs::path dir = fs::canonical(folder.Path());
    CopyExamples(dir);
    const TracedRun run =
        RunTraced(Cli, {"north.jvt", "south.jvt", "-o", "out.jvt", "--report", "r.html"}, dir);
    ASSERT_EQ(run.End.Status, ExitMerged) << run.Err;
    // The calls that matter, in order: "sync NAME", "rename OLD NEW", "block", "unblock".
    std::vector<std::string> events;
    std::vector<std::pair<std::string, std::string>> renames;
    for (const Call& call : run.Calls) {
        if ((call.Name == "fsync" || call.Name == "fdatasync") && call.Result == 0) {
            const fs::path path = ParseDescriptor(call.Args.at(0)).Path;
            events.push_back("sync " + (path == dir ? std::string(".") : path.filename().string()));
        } else if (call.Name.starts_with("rename") && call.Result == 0) {
            const bool at = call.Name != "rename";
            const auto name = [&](std::size_t arg) {
                const std::string& quoted = call.Args.at(arg);
                return Unquoted(std::string_view(quoted).substr(1, quoted.size() - 2));
            };
            renames.emplace_back(name(at ? 1 : 0), name(at ? 3 : 1));
            events.push_back("rename " + renames.back().first + " " + renames.back().second);
        } else if (call.Name == "rt_sigprocmask" && !call.Args.empty()) {
            events.push_back(call.Args[0] == "SIG_BLOCK" ? "block" : "unblock");
        }
    }
    ASSERT_EQ(renames.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(renames[0].second, "out.jvt");
    EXPECT_EQ(renames[1].second, "r.html");
    const auto at = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    const auto first = at("rename " + renames[0].first + " out.jvt");
    const auto second = at("rename " + renames[1].first + " r.html");
    const std::string trace = ::testing::PrintToString(events);
    EXPECT_LT(at("sync " + renames[0].first), first) << trace;
    EXPECT_LT(at("sync " + renames[1].first), first) << trace;
    EXPECT_EQ(second, first + 2) << trace; // the folder's sync between them
    EXPECT_EQ(events.at(static_cast<std::size_t>(first + 1)), "sync .") << trace;
    EXPECT_EQ(events.at(static_cast<std::size_t>(first - 1)), "block") << trace;
    ASSERT_LT(static_cast<std::size_t>(second + 1), events.size()) << trace;
    EXPECT_EQ(events.at(static_cast<std::size_t>(second + 1)), "sync .") << trace;
    EXPECT_EQ(ReadBytes(dir / "out.jvt"), ExamplesMerged());
    EXPECT_EQ(ReadBytes(dir / "r.html").rfind("<!DOCTYPE html>", 0), 0u);
}

// ---- The check itself, against programs that break the protocol -------------------------------

struct BreakerCase {
    const char* Name;
    const char* Mode;  // the breaker's
    const char* Fault; // what the check must say; empty: nothing
};

class ProtocolCheckTest : public ::testing::TestWithParam<BreakerCase> {};

// The check sees each fault a program may make, and passes the program that makes none.
TEST_P(ProtocolCheckTest, FindsTheFaultOfAProgramThatBreaksTheProtocol) {
    const BreakerCase& row = GetParam();
    TemporaryFolder folder;
    const fs::path dir = fs::canonical(folder.Path());
    CopyExamples(dir);
    WriteBytes(dir / "out.jvt", OldOutput);
    const TracedRun run =
        RunTraced(Breaker, {row.Mode, "north.jvt", "south.jvt", "-o", "out.jvt"}, dir);
    ASSERT_FALSE(run.Calls.empty());
    ProtocolCheck check(dir / "out.jvt", dir);
    std::string all;
    for (const std::string& fault : check.Faults(run.Calls)) {
        all += fault + "\n";
    }
    if (std::string_view(row.Fault).empty()) {
        EXPECT_EQ(all, "");
        EXPECT_EQ(ReadBytes(dir / "out.jvt"),
                  ReadBytes(dir / "north.jvt") + ReadBytes(dir / "south.jvt"));
    } else {
        EXPECT_NE(all.find(row.Fault), std::string::npos) << all;
    }
}

const BreakerCase BreakerCases[] = {
    {"Sound", "sound", ""},
    // The writing is done by a child process, which the trace follows.
    {"InPlace", "in-place", "opened for writing, not as the new file"},
    {"NotExclusive", "not-exclusive", "opened for writing, not as the new file"},
    {"InputOpenedForWriting", "input-for-writing", "opened for writing, not as the new file"},
    {"WriteAfterSync", "write-after-sync", "the new file was changed after its fsync"},
    {"RenameBeforeSync", "rename-before-sync", "the new file was renamed before its fsync"},
    {"NoFolderSync", "no-folder-sync", "was not synced after the rename"},
    {"StrayFile", "stray-file", "another file was created in the target's folder"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProtocolCheckTest, ::testing::ValuesIn(BreakerCases), RowName{});

// ---- A signal held back while the new file is put in place -------------------------------------

struct HeldSignalCase {
    const char* Name;
    std::string Inject;      // strace's -e inject=...; empty: none
    bool TargetBecomesAPipe; // the output is made a FIFO while the run reads its input
    int Status;
    std::string Err; // what stderr holds
};

class CliHeldSignalTest : public ::testing::TestWithParam<HeldSignalCase> {};

// The signal comes after signals are held, in the rename or in the removal of the temporary file
// that follows a failed re-check, and ends the run as it would have: 128 + n, the old output as
// it was, no temporary file, nothing said. Without the signal the same failure is told, exit 3.
TEST_P(CliHeldSignalTest, EndsTheRunAsTheSignalWouldHave) {
    const HeldSignalCase& row = GetParam();
    TemporaryFolder folder;
    const fs::path dir = folder.Path();
    CopyExamples(dir);
    WriteBytes(dir / "out.jvt", OldOutput);
    std::string down = "south.jvt";
    if (row.TargetBecomesAPipe) {
        down = "south.fifo";
        ASSERT_EQ(mkfifo((dir / down).c_str(), 0600), 0) << std::strerror(errno);
    }
    const std::string before = ListFolder(dir);
    bool fed = !row.TargetBecomesAPipe;
    const TracedRun run =
        RunTraced(Cli, {"north.jvt", down, "-o", "out.jvt"}, dir,
                  row.Inject.empty() ? std::vector<std::string>{}
                                     : std::vector<std::string>{"-e", "inject=" + row.Inject},
                  [&](ChildProcess& child) {
                      if (row.TargetBecomesAPipe) {
                          fed = FeedFifo(child, dir / down, ReadBytes(dir / "south.jvt"), [&] {
                              fs::remove(dir / "out.jvt");
                              mkfifo((dir / "out.jvt").c_str(), 0600);
                          });
                      }
                      return fed;
                  });
    ASSERT_TRUE(fed) << "the run ended before it read its input";
    EXPECT_EQ(run.End.Status, row.Status);
    EXPECT_EQ(run.Err, row.Err);
    EXPECT_EQ(ListFolder(dir), before);
    if (row.TargetBecomesAPipe) {
        EXPECT_TRUE(fs::is_fifo(dir / "out.jvt"));
    } else {
        EXPECT_EQ(ReadBytes(dir / "out.jvt"), OldOutput);
    }
}

constexpr const char* Renames = "rename,renameat,renameat2:error=EXDEV";
const std::string CannotWrite =
    "jvtmerge-cli: 併合ファイルを書き込めません\nファイル：out.jvt\n理由：";

const HeldSignalCase HeldSignalCases[] = {
    {"RenameFailsAfterTerminate", std::string(Renames) + ":signal=SIGTERM", false, 128 + 15, ""},
    {"RenameFailsAfterHangUp", std::string(Renames) + ":signal=SIGHUP", false, 128 + 1, ""},
    {"RenameFailsAfterInterrupt", std::string(Renames) + ":signal=SIGINT", false, 128 + 2, ""},
    {"RenameFailsWithoutASignal", Renames, false, ExitNotWritten,
     CannotWrite + "システムのエラー（Invalid cross-device link）\n"},
    {"TargetBecomesAPipeAfterTerminate", "unlink,unlinkat:signal=SIGTERM", true, 128 + 15, ""},
    {"TargetBecomesAPipeWithoutASignal", "", true, ExitNotWritten,
     CannotWrite + "通常のファイルではありません（装置やパイプなどは上書きしません）\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CliHeldSignalTest, ::testing::ValuesIn(HeldSignalCases), RowName{});

} // namespace
} // namespace jvtmerge::test
