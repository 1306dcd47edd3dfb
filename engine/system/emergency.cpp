// The pending temporary file and memory running out, the same on every system; the signals and
// the system calls are in the platform's file.
#include "system/pending_output.h"

#include "merge/merge_run.h"
#include "system/emergency_platform.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace jvtmerge {

namespace {

using NameChar = std::filesystem::path::value_type;

// The temporary file being written, for the handlers: in storage that no handler ever sees half
// written, since Pending is cleared before it changes and set after. A Windows path may hold
// 32767 characters; a POSIX name, which is all that is kept there, far fewer.
std::atomic<bool> Pending{false};
int PendingFolder = -1;
NameChar PendingName[32768];
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

std::string_view FirstText;
std::vector<std::string> RunTexts;
std::atomic<int> FileInWork{0};
OutOfMemoryReport Report = nullptr;
// Freed when memory runs out, so that the message can be written.
char* Reserve = nullptr;

void OnOutOfMemory() {
    static std::atomic<bool> handling{false};
    RemovePendingOutputNow();
    if (handling.exchange(true)) {
        std::_Exit(ExitNotWritten);
    }
    delete[] Reserve;
    Reserve = nullptr;
    // While the temporary file exists, the output is what is being written.
    const int slot = Pending.load() ? 0 : FileInWork.load();
    const std::string_view text = slot >= 0 && static_cast<std::size_t>(slot) < RunTexts.size()
                                      ? std::string_view(RunTexts[static_cast<std::size_t>(slot)])
                                      : FirstText;
    if (Report != nullptr) {
        Report(text);
    } else {
        emergency_platform::WriteToStderrNow(text);
    }
    std::_Exit(ExitNotWritten);
}

} // namespace

void InstallEmergencyHandlers(std::string_view outOfMemoryText, OutOfMemoryReport report) {
    FirstText = outOfMemoryText;
    Report = report;
    std::set_new_handler(OnOutOfMemory);
    emergency_platform::InstallHandlers();
    Reserve = new char[64 * 1024];
}

void SetOutOfMemoryTexts(std::vector<std::string> texts) {
    RunTexts = std::move(texts);
    FileInWork.store(0);
}

void SetFileInWork(RunFile file) {
    FileInWork.store(file.Index + 1);
}

void RegisterPendingOutput(int folder, const NameChar* name) {
    Pending.store(false);
    std::size_t length = 0;
    while (name[length] != 0 && length + 1 < std::size(PendingName)) {
        PendingName[length] = name[length];
        ++length;
    }
    PendingName[length] = 0;
    PendingFolder = folder;
    Pending.store(name[length] == 0);
}

void ClearPendingOutput() {
    Pending.store(false);
}

void RemovePendingOutputNow() {
    if (Pending.exchange(false)) {
        emergency_platform::RemoveFileNow(PendingFolder, PendingName);
    }
}

bool OutputPending() {
    return Pending.load();
}

} // namespace jvtmerge
