// Form1's rules: the pickers, Delete, a dropped file, the merge behind "併合" and what the status
// line and the message boxes say about them.
#include "form1_state.h"

#include "jvtmerge/emergency.h"
#include "jvtmerge/merge_problem.h"
#include "jvtmerge/output_path.h"

#include <vector>

namespace jvtmerge {

namespace {

std::u16string Number(long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

BoxMessage ToBoxMessage(const MergeMessage& message) {
    return {Utf16FromUtf8(message.Title), Utf16FromUtf8(message.Text),
            Utf16FromUtf8(message.Detail)};
}

// The first of `warnings` (or `failure`), and under it how many more there are.
BoxMessage OneBox(const std::vector<MergeProblem>& warnings, const MergeProblem* failure) {
    BoxMessage box = ToBoxMessage(RenderMessage(failure != nullptr ? *failure : warnings.front()));
    const std::size_t more = warnings.size() - (failure != nullptr ? 0 : 1);
    if (more != 0) {
        box.Detail += u"\n\n" + Utf16FromUtf8(RenderMoreWarnings(more));
    }
    return box;
}

// The one call into the engine: runs the merge and, once every file is read and before anything
// is written, shows the warnings in one box, as the engine asks. `warned`: that box was shown.
MergeResult CallRunMerge(MergeWorkspace& workspace, const std::u16string& upSidePath,
                         const std::u16string& downSidePath, const std::u16string& outputPath,
                         WarningBox& warningBox, bool& warned) {
    const MergePaths paths{{upSidePath, downSidePath}, outputPath};
    MergeOptions options;
    options.ShowWarnings = [&](const std::vector<MergeProblem>& warnings) {
        warningBox.Show(OneBox(warnings, nullptr));
        warned = true;
    };
    MergeResult result = RunMerge(workspace, paths, options);
    // A signal held back while the new file was put in place acts now.
    ReleaseInterrupts();
    return result;
}

std::u16string Counts(const MergeResult& result) {
    return u"（" +
           Utf16FromUtf8(
               RenderCounts(result.StationCount, result.DownTrainCount, result.UpTrainCount)) +
           u"）";
}

// The format error that ended a run's reading, if one did.
const MergeProblem* FormatErrorOf(const MergeResult& result) {
    for (const MergeProblem& warning : result.Warnings) {
        if (warning.What == ProblemKind::FormatWarning) {
            return &warning;
        }
    }
    return nullptr;
}

// "上り側 12 行目": the side of a warning's file, and its line.
std::u16string SideAndLine(const MergeProblem& warning) {
    std::u16string where = Utf16FromUtf8(SideName(warning.Where.FileSide()));
    if (warning.LineNumber > 0) {
        where += u" " + Number(warning.LineNumber) + u" 行目";
    }
    return where;
}

// The tool tip's lines on times past a file's stations, each from its first line.
std::u16string TimesPastLines(const MergeResult& result) {
    std::u16string lines;
    for (const MergeProblem& warning : result.Warnings) {
        if (warning.What == ProblemKind::TimesPastStations) {
            lines += u"\n" + SideAndLine(warning) + u"から、" + Utf16FromUtf8(TimesPastBrief()) +
                     u"が " + Number(warning.TimesPast) + u" 個あります";
        }
    }
    return lines;
}

// `failure` is the rendered problem of a NotWritten run.
StatusText MergedStatus(const std::u16string& outputPath, const std::u16string& downSidePath,
                        const MergeResult& result, const BoxMessage& failure) {
    const std::u16string name = ShownText(FileNameOf(outputPath));
    const std::u16string shownPath = ShownText(outputPath);
    switch (result.Outcome) {
    case MergeOutcome::Merged:
        return {u"作成：",
                name,
                {},
                u"駅" + Number(result.StationCount) + u" 下り" + Number(result.DownTrainCount) +
                    u" 上り" + Number(result.UpTrainCount),
                shownPath + u" を書き出しました" + Counts(result)};
    case MergeOutcome::MergedWithWarning: {
        const MergeProblem* cut = FormatErrorOf(result);
        if (cut == nullptr) {
            // Times past a file's stations alone: every file was read and written whole.
            const MergeProblem& first = result.Problem;
            return {u"警告：", name, u" を作成",
                    u"（" + SideAndLine(first) + u"に" + Utf16FromUtf8(TimesPastBrief()) + u"）",
                    shownPath + u" を書き出しました" + Counts(result) + TimesPastLines(result)};
        }
        const std::u16string side = Utf16FromUtf8(SideName(cut->Where.FileSide()));
        std::u16string where = SideAndLine(*cut);
        std::u16string toolTip = shownPath + u" を途中まで書き出しました" + Counts(result) + u"\n" +
                                 side + u"ファイルに異常があったため、読めたところまでです";
        if (cut->Where.FileSide() == Side::Up && !downSidePath.empty()) {
            where += u"、" + Utf16FromUtf8(DownSideNotReadBrief());
            toolTip += u"\n" + Utf16FromUtf8(RenderNotRead(
                                   RunFile::Input(1), std::filesystem::path(downSidePath), *cut));
        }
        return {u"警告：", name, u" を途中まで作成", u"（" + where + u"）",
                toolTip + TimesPastLines(result)};
    }
    case MergeOutcome::NotWritten:
        return {
            u"併合できませんでした", {}, {}, failure.Text, failure.Text + u"\n" + failure.Detail};
    case MergeOutcome::NoUpSideFile:
        break;
    }
    return {};
}

} // namespace

Form1State::Form1State(CommonDialog& commonDialog, WarningBox& warningBox)
    : commonDialog_(commonDialog), warningBox_(warningBox) {}

std::u16string Form1State::BoxText(Side side) const {
    return ShownText(side == Side::Up ? text1_ : text2_);
}

std::u16string Form1State::BoxToolTip(Side side) const {
    return ShownText(side == Side::Up ? upSidePath_ : downSidePath_);
}

void Form1State::SelectFile(Side side) {
    commonDialog_.DialogTitle = side == Side::Up ? UpSideDialogTitle : DownSideDialogTitle;
    commonDialog_.Flags = OpenHideReadOnly;
    commonDialog_.Filter = TimetableFilter;
    commonDialog_.DefaultExt = TimetableExtension;
    // A cancel keeps every choice: it does not take over the file chosen last in either picker.
    if (commonDialog_.ShowOpen()) {
        TakeFile(side, commonDialog_.FileName, commonDialog_.FileTitle);
    }
}

void Form1State::TakeFile(Side side, std::u16string_view fileName, std::u16string_view fileTitle) {
    if (side == Side::Up) {
        upSidePath_ = fileName;
        text1_ = fileTitle;
        outputPath_ =
            DeriveOutputPath(std::u16string_view(upSidePath_), std::u16string_view(text1_));
    } else {
        downSidePath_ = fileName;
        text2_ = fileTitle;
    }
    ShowPaths();
}

void Form1State::DeleteKey(Side side) {
    if (side == Side::Up) {
        upSidePath_.clear();
        text1_.clear();
    } else {
        downSidePath_.clear();
        text2_.clear();
    }
    ShowPaths();
}

void Form1State::Merge() {
    bool warned = false;
    const MergeResult result =
        CallRunMerge(*workspace_, upSidePath_, downSidePath_, outputPath_, warningBox_, warned);
    if (result.Outcome == MergeOutcome::NoUpSideFile) {
        return;
    }
    BoxMessage failure;
    if (result.Outcome == MergeOutcome::NotWritten) {
        failure = ToBoxMessage(RenderMessage(result.Problem));
        // A failure that ended the reading counts the warnings met before it, unshown.
        warningBox_.Show(warned ? failure : OneBox(result.Warnings, &result.Problem));
    }
    status_ = MergedStatus(outputPath_, downSidePath_, result, failure);
}

void Form1State::CheckClick(OrderingBox box, bool checked) {
    switch (box) {
    case OrderingBox::Check1:
        ordering_.Check1 = checked;
        break;
    case OrderingBox::Check2:
        ordering_.Check2 = checked;
        if (!checked) {
            ordering_.Check3 = false;
        }
        ordering_.Check3Enabled = checked;
        break;
    case OrderingBox::Check3:
        ordering_.Check3 = checked;
        break;
    }
}

std::u16string Form1State::ShownBoxText(Side side, int room, const TextWidth& width) const {
    return ElideMiddle(BoxText(side), room, width);
}

StatusLines StatusText::Shown(int room, const TextWidth& width) const {
    const std::u16string name = ElideMiddle(Name, room - width(Before + After), width);
    return {ElideEnd(Before + name + After, room, width), ElideEnd(SecondLine, room, width)};
}

// After a change of the paths the status line tells where the next merge will write, not what
// an earlier one wrote from other files.
void Form1State::ShowPaths() {
    if (upSidePath_.empty()) {
        status_ = {};
        return;
    }
    const std::u16string name = ShownText(FileNameOf(outputPath_));
    const std::u16string where = u"併合ファイルの書き出し先: " + ShownText(outputPath_);
    MergeProblem same;
    if (FindOutputAmongInputs({{upSidePath_, downSidePath_}, outputPath_}, same)) {
        const MergeMessage message = RenderMessage(same);
        status_ = {u"書き出せません：",
                   name,
                   {},
                   Utf16FromUtf8(SameAsInputBrief(same)),
                   where + u"\n" + Utf16FromUtf8(message.Text + "\n" + message.Detail)};
        return;
    }
    status_ = {u"書き出し先：", name, {}, {}, where};
}

std::u16string_view FileNameOf(std::u16string_view path) {
#ifdef _WIN32
    const std::size_t separator = path.find_last_of(u"/\\");
#else
    const std::size_t separator = path.find_last_of(u'/');
#endif
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

namespace {

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The most of `count` characters, from 0 up to count, for which `fits` holds; fits(0) is taken
// to hold, and fewer characters never fit worse.
std::size_t MostThatFit(std::size_t count, const std::function<bool(std::size_t)>& fits) {
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

} // namespace

std::u16string ElideMiddle(std::u16string_view text, int room, const TextWidth& width) {
    // Nothing to cut from an empty text, however little room there is.
    if (text.empty() || width(text) <= room) {
        return std::u16string(text);
    }
    // Cut points never split a surrogate pair.
    const auto joined = [&](std::size_t keep) {
        // The end gets the odd character: it tells files apart more often than the start.
        std::size_t head = keep / 2;
        std::size_t tail = text.size() - (keep - keep / 2);
        while (head > 0 && head < text.size() && IsLowSurrogate(text[head])) {
            --head;
        }
        while (tail < text.size() && IsLowSurrogate(text[tail])) {
            ++tail;
        }
        return std::u16string(text.substr(0, head)) + u"…" + std::u16string(text.substr(tail));
    };
    // The most characters kept that still fit: fewer kept never makes the text wider.
    return joined(MostThatFit(text.size() - 1,
                              [&](std::size_t keep) { return width(joined(keep)) <= room; }));
}

std::u16string ElideEnd(std::u16string_view text, int room, const TextWidth& width) {
    if (text.empty() || width(text) <= room) {
        return std::u16string(text);
    }
    const auto cut = [&](std::size_t keep) {
        while (keep > 0 && keep < text.size() && IsLowSurrogate(text[keep])) {
            --keep;
        }
        // No space hangs before the ellipsis.
        while (keep > 0 && text[keep - 1] == u' ') {
            --keep;
        }
        return std::u16string(text.substr(0, keep)) + u"…";
    };
    return cut(
        MostThatFit(text.size() - 1, [&](std::size_t keep) { return width(cut(keep)) <= room; }));
}

void PrepareForEmergencies(OutOfMemoryReport report) {
    InstallEmergencyHandlers(
        "jvtmerge: ", report != nullptr ? OutOfMemoryForm::Box : OutOfMemoryForm::Lines, report);
}

} // namespace jvtmerge
