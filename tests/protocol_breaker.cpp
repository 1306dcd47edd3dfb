// A stand-in for the command line that writes its inputs, one after the other, to its output with
// one fault in the way it makes the file durable, or with none ("sound"): the trace test must
// find each fault in its system calls, and none in the sound run.
// Usage: protocol_breaker MODE INPUT... -o OUTPUT
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A write may take fewer bytes than asked, so the loop drops what was taken and goes on: 10000
// bytes with 4096 taken leaves 5904. Empty input makes no call and succeeds.
bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The caller's flags pick the access mode; the descriptor is only read from, even when opened
// O_RDWR.
std::string ReadAll(const char* path, int flags) {
    std::string bytes;
    const int descriptor = open(path, flags | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t got; descriptor >= 0 && (got = read(descriptor, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    return bytes;
}

// Writes the output over itself, from a child process, as a naive program would.
int InPlace(const char* output, std::string_view bytes) {
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The && chain reaches fsync only after every byte is written, and _exit ends the child
        // without running the exit handlers it shares with the parent.
        _exit(descriptor >= 0 && WriteAll(descriptor, bytes) && fsync(descriptor) == 0 ? 0 : 1);
    }
    int status = 0;
    // A failed fork or a child ended by a signal also counts as 1.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : 1;
}

} // namespace

// Exits with 2 on bad arguments, 3 when a step on the temporary file or folder fails, and with the
// child's status in in-place mode.
int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    const std::string_view mode = argv[1];
    std::vector<const char*> inputs;
    const char* output = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (output == nullptr || inputs.empty()) {
        return 2;
    }
    std::string bytes;
    for (const char* input : inputs) {
        // Compares pointers, not text, so only the first argument matches, even if the same path
        // is given twice.
        bytes +=
            ReadAll(input, mode == "input-for-writing" && input == inputs[0] ? O_RDWR : O_RDONLY);
    }
    if (mode == "in-place") {
        return InPlace(output, bytes);
    }
    const std::string_view path = output;
    const std::size_t slash = path.rfind('/');
    // "out/a.jvt" splits into "out/" and "a.jvt"; the slash is kept so that "/a" gives "/".
    const std::string folderName =
        slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash + 1));
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const int folder = open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // O_EXCL makes the open fail if breaker.tmp already exists, where O_TRUNC would reuse it.
    const int flags = mode == "not-exclusive" ? O_WRONLY | O_CREAT | O_TRUNC
                                              : O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    const int descriptor = openat(folder, "breaker.tmp", flags | O_CLOEXEC, 0600);
    if (folder < 0 || descriptor < 0) {
        return 3;
    }
    if (mode == "stray-file") {
        const int lock =
            openat(folder, "breaker.lock", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        close(lock);
        unlinkat(folder, "breaker.lock", 0);
    }
    // Two parts let write-after-sync put the second one behind the fsync; 7 bytes split into 3 and
    // 4.
    const std::size_t half = bytes.size() / 2;
    bool good = WriteAll(descriptor, std::string_view(bytes).substr(0, half));
    if (mode != "write-after-sync") {
        good = good && WriteAll(descriptor, std::string_view(bytes).substr(half));
    }
    if (mode != "rename-before-sync") {
        good = good && fsync(descriptor) == 0;
    }
    if (mode == "write-after-sync") {
        good = good && WriteAll(descriptor, std::string_view(bytes).substr(half));
    }
    // Reached only while good holds, so an earlier failure leaves the old output in place.
    good = good && renameat(folder, "breaker.tmp", folder, name.c_str()) == 0;
    if (mode == "rename-before-sync") {
        good = good && fsync(descriptor) == 0;
    }
    // close stands first so that it runs even when good is already false.
    good = close(descriptor) == 0 && good;
    // Syncing the folder makes the rename itself durable, which the file's own fsync does not
    // promise.
    if (mode != "no-folder-sync") {
        good = good && fsync(folder) == 0;
    }
    return good ? 0 : 3;
}
