// The pending temporary file and memory running out, the same on every system; the signals and
// the system calls are in the platform's file.
#include "system/pending_output.h"

#include "jvtmerge/merge.h"
#include "system/emergency_platform.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace jvtmerge {

namespace {

using NameChar = std::filesystem::path::value_type;

// The temporary files being written, for the handlers: in storage that no handler ever sees half
// written, since a slot's Pending is cleared before it changes and set after. A Windows path may
// hold 32767 characters; a POSIX name in its folder, which is all that is kept there, 255 bytes.
#ifdef _WIN32
constexpr std::size_t PendingNameSize = 32768;
#else
constexpr std::size_t PendingNameSize = 256;
#endif
struct PendingFile {
    std::atomic<bool> Pending{false};
    int Folder = -1;
    NameChar Name[PendingNameSize];
};
PendingFile PendingFiles[PendingOutputSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

OutOfMemoryForm Form = OutOfMemoryForm::Lines;
std::string_view Program;
OutOfMemoryReport Report = nullptr;
bool Installed = false;
// Said until a run has prepared its own texts, in storage of its own: put together before
// anything is allocated.
char FirstText[128];
std::size_t FirstLength = 0;
// The run's texts, of which the file in work's is said: element 0 for the output, 1 + i for
// input i, and the last for the report when the run has one.
std::vector<std::string> RunTexts;
std::atomic<int> FileInWork{0};
constexpr int ReportInWork = -1;
// Freed when memory runs out, so that the message can be written.
char* Reserve = nullptr;

void OnOutOfMemory() {
    static std::atomic<bool> handling{false};
    // While a temporary file exists, the output is what is being written, unless the report is.
    const bool writing = OutputPending();
    RemovePendingOutputNow();
    if (handling.exchange(true)) {
        std::_Exit(ExitNotWritten);
    }
    delete[] Reserve;
    Reserve = nullptr;
    const int inWork = FileInWork.load();
    const int slot = inWork == ReportInWork ? static_cast<int>(RunTexts.size()) - 1
                     : writing              ? 0
                                            : inWork;
    const std::string_view text = slot >= 0 && static_cast<std::size_t>(slot) < RunTexts.size()
                                      ? std::string_view(RunTexts[static_cast<std::size_t>(slot)])
                                      : std::string_view(FirstText, FirstLength);
    if (Report != nullptr) {
        Report(text);
    } else {
        emergency_platform::WriteToStderrNow(text);
    }
    std::_Exit(ExitNotWritten);
}

// The message as a box or a stream shows it.
std::string SaidWhenOutOfMemory(const MergeMessage& message) {
    if (Form == OutOfMemoryForm::Box) {
        return message.Text + (message.Detail.empty() ? "" : "\n" + message.Detail);
    }
    return std::string(Program) + message.Text + "\n" +
           (message.Detail.empty() ? "" : message.Detail + "\n");
}

void AddToFirstText(std::string_view piece) {
    const std::size_t length = std::min(piece.size(), std::size(FirstText) - FirstLength);
    std::copy_n(piece.data(), length, FirstText + FirstLength);
    FirstLength += length;
}

} // namespace

void InstallEmergencyHandlers(std::string_view program, OutOfMemoryForm form,
                              OutOfMemoryReport report) {
    Form = form;
    Program = program;
    Report = report;
    FirstLength = 0;
    if (form == OutOfMemoryForm::Lines) {
        AddToFirstText(program);
    }
    AddToFirstText(OutOfMemoryText);
    if (form == OutOfMemoryForm::Lines) {
        AddToFirstText("\n");
    }
    std::set_new_handler(OnOutOfMemory);
    emergency_platform::InstallHandlers();
    Reserve = new char[64 * 1024];
    Installed = true;
}

void PrepareOutOfMemoryTexts(const std::vector<std::filesystem::path>& inputs, int inputCount,
                             const std::filesystem::path& output,
                             const std::filesystem::path& report) {
    if (!Installed) {
        return;
    }
    std::vector<std::string> texts;
    MergeProblem problem;
    problem.What = ProblemKind::OutOfMemory;
    problem.File = output;
    texts.push_back(SaidWhenOutOfMemory(RenderMessage(problem)));
    problem.InputCount = inputCount;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        problem.Where = RunFile::Input(static_cast<int>(i));
        problem.File = inputs[i];
        texts.push_back(SaidWhenOutOfMemory(RenderMessage(problem)));
    }
    if (!report.empty()) {
        problem.Where = RunFile::Output();
        problem.File = report;
        texts.push_back(SaidWhenOutOfMemory(RenderMessage(problem)));
    }
    RunTexts = std::move(texts);
    FileInWork.store(0);
}

void SetFileInWork(RunFile file) {
    FileInWork.store(file.Index + 1);
}

void SetReportInWork() {
    FileInWork.store(ReportInWork);
}

int RegisterPendingOutput(int folder, const NameChar* name) {
    for (int slot = 0; slot < PendingOutputSlots; ++slot) {
        PendingFile& file = PendingFiles[slot];
        if (file.Pending.load()) {
            continue;
        }
        std::size_t length = 0;
        while (name[length] != 0 && length + 1 < std::size(file.Name)) {
            file.Name[length] = name[length];
            ++length;
        }
        file.Name[length] = 0;
        file.Folder = folder;
        if (name[length] != 0) {
            return -1;
        }
        file.Pending.store(true);
        return slot;
    }
    return -1;
}

void ClearPendingOutput(int slot) {
    if (slot >= 0 && slot < PendingOutputSlots) {
        PendingFiles[slot].Pending.store(false);
    }
}

void RemovePendingOutputNow() {
    for (PendingFile& file : PendingFiles) {
        if (file.Pending.exchange(false)) {
            emergency_platform::RemoveFileNow(file.Folder, file.Name);
        }
    }
}

bool OutputPending() {
    return std::any_of(std::begin(PendingFiles), std::end(PendingFiles),
                       [](const PendingFile& file) { return file.Pending.load(); });
}

} // namespace jvtmerge
