// The window's Open dialog and message box as a test answers them in advance, so that no test
// waits on a real modal window: the next file the dialog "chooses" or a cancel, and every box
// shown.
#pragma once

#include "form1_state.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace jvtmerge::test {

class ScriptedDialog final : public CommonDialog {
public:
    // The properties a ShowOpen was called with.
    struct Call {
        std::u16string DialogTitle;
        int Flags;
        std::u16string Filter;
        std::u16string DefaultExt;
    };
    struct Answer {
        std::u16string FileName;
        std::u16string FileTitle;
    };

    // Answers with the next scripted file, or as a cancel once the script says so or has run out.
    bool ShowOpen() override;

    // The next ShowOpen chooses `fileName`, titled by its name after the last separator.
    void Choose(const std::u16string& fileName);
    void Cancel();

    std::deque<std::optional<Answer>> Answers;
    std::vector<Call> Calls;
};

class RecordingBox final : public WarningBox {
public:
    void Show(const BoxMessage& message) override;

    std::vector<BoxMessage> Shown;
};

} // namespace jvtmerge::test
