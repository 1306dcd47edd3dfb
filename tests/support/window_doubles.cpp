// The window's dialog and box, answered in advance.
#include "window_doubles.h"

namespace jvtmerge::test {

bool ScriptedDialog::ShowOpen() {
    // Recorded before the script is consulted, so cancelled calls are counted too.
    Calls.push_back({DialogTitle, Flags, Filter, DefaultExt});
    if (Answers.empty()) {
        return false;
    }
    const std::optional<Answer> answer = Answers.front();
    Answers.pop_front();
    if (!answer) {
        // A cancel leaves FileName and FileTitle as the previous call set them.
        return false;
    }
    FileName = answer->FileName;
    FileTitle = answer->FileTitle;
    return true;
}

void ScriptedDialog::Choose(const std::u16string& fileName) {
    Answers.push_back(Answer{fileName, std::u16string(FileNameOf(fileName))});
}

void ScriptedDialog::Cancel() {
    // The empty entry holds a place in the queue, so a cancel can fall between two choices.
    Answers.push_back(std::nullopt);
}

void RecordingBox::Show(const BoxMessage& message) {
    Shown.push_back(message);
}

} // namespace jvtmerge::test
