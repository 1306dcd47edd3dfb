// Form1's rules: the pickers, Delete, a dropped file, the merge behind "併合" and what the status
// line and the message boxes say about them.
#include "form1_state.h"

#include "jvtmerge/emergency.h"
#include "jvtmerge/merge_problem.h"
#include "jvtmerge/output_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace jvtmerge {

namespace {

std::u16string Number(long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The status line's own texts, which say what to do next and what the form does.
constexpr std::u16string_view PickUpSideFirst = u"上り側ファイルを選んでください";
constexpr std::u16string_view HowToPick =
    u"上り側の「参照」を押すか、上り側の欄をダブルクリックするか、そこにファイルをドロップします";
constexpr std::u16string_view DownSideOrMerge = u"次は下り側ファイルか「併合」";
constexpr std::u16string_view MergeCreates = u"「併合」で作成します";
constexpr std::u16string_view MergeReplaces = u"既にあるファイルを置き換えます";

// Whether a merge now would replace a file: one is where it writes, to be taken over.
bool OutputExists(const std::u16string& outputPath) {
    std::error_code error;
    return !outputPath.empty() &&
           std::filesystem::is_regular_file(std::filesystem::path(outputPath), error);
}

BoxMessage ToBoxMessage(const MergeMessage& message) {
    return {Utf16FromUtf8(message.Title), Utf16FromUtf8(message.Text),
            Utf16FromUtf8(message.Detail)};
}

// The first of `warnings` (or `failure`), and under it how many more there are.
BoxMessage OneBox(const std::vector<MergeProblem>& warnings, const MergeProblem* failure) {
    BoxMessage box = ToBoxMessage(
        RenderMessage(failure != nullptr ? *failure : warnings.front(), Audience::Window));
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

// `failure` is the rendered problem of a NotWritten run; `replaced`: a file was where it wrote.
StatusText MergedStatus(const std::u16string& outputPath, const std::u16string& downSidePath,
                        const MergeResult& result, const BoxMessage& failure, bool replaced) {
    const std::u16string name = ShownText(FileNameOf(outputPath));
    const std::u16string shownPath = ShownText(outputPath);
    const std::u16string wrote = replaced ? u" を書き出して置き換えました" : u" を書き出しました";
    switch (result.Outcome) {
    case MergeOutcome::Merged:
        return {replaced ? u"" : u"作成：", name, replaced ? u" を置き換えました" : u"",
                u"駅" + Number(result.StationCount) + u" 下り" + Number(result.DownTrainCount) +
                    u" 上り" + Number(result.UpTrainCount),
                shownPath + wrote + Counts(result)};
    case MergeOutcome::MergedWithWarning: {
        const MergeProblem* cut = FormatErrorOf(result);
        if (cut == nullptr) {
            // Times past a file's stations alone: every file was read and written whole.
            const MergeProblem& first = result.Problem;
            return {u"警告：", name, replaced ? u" を置き換え" : u" を作成",
                    u"（" + SideAndLine(first) + u"に" + Utf16FromUtf8(TimesPastBrief()) + u"）",
                    shownPath + wrote + Counts(result) + TimesPastLines(result)};
        }
        const std::u16string side = Utf16FromUtf8(SideName(cut->Where.FileSide()));
        std::u16string where = SideAndLine(*cut);
        std::u16string toolTip =
            shownPath +
            (replaced ? u" を途中まで書き出して置き換えました" : u" を途中まで書き出しました") +
            Counts(result) + u"\n" + side + u"ファイルに異常があったため、読めたところまでです";
        if (cut->Where.FileSide() == Side::Up && !downSidePath.empty()) {
            where += u"、" + Utf16FromUtf8(DownSideNotReadBrief());
            toolTip += u"\n" + Utf16FromUtf8(RenderNotRead(
                                   RunFile::Input(1), std::filesystem::path(downSidePath), *cut));
        }
        return {u"警告：", name, replaced ? u" を途中まで置き換え" : u" を途中まで作成",
                u"（" + where + u"）", toolTip + TimesPastLines(result)};
    }
    case MergeOutcome::NotWritten:
        return {u"併合できませんでした",
                {},
                {},
                Utf16FromUtf8(RenderBrief(result.Problem)),
                failure.Text + u"\n" + failure.Detail};
    case MergeOutcome::NoUpSideFile:
        break;
    }
    return {};
}

} // namespace

Form1State::Form1State(CommonDialog& commonDialog, WarningBox& warningBox)
    : commonDialog_(commonDialog), warningBox_(warningBox) {
    ShowPaths();
}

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

void Form1State::RefuseDrop(std::size_t items, DroppedItem first) {
    if (!beforeRefusal_) {
        beforeRefusal_ = status_;
    }
    if (items > 1) {
        status_ = {u"複数のファイルは選べません", {}, {}, u"一つずつドロップしてください", {}};
    } else if (first == DroppedItem::Folder) {
        status_ = {u"フォルダーは選べません", {}, {}, u"ファイルをドロップしてください", {}};
    } else {
        status_ = {u"ファイルではありません", {}, {}, u"ファイルをドロップしてください", {}};
    }
    status_.ToolTip = status_.Before + u"\n" + status_.SecondLine;
}

void Form1State::DragLeft() {
    if (beforeRefusal_) {
        status_ = *beforeRefusal_;
        beforeRefusal_.reset();
    }
}

void Form1State::Merge() {
    beforeRefusal_.reset();
    // Asked before the run, which may create it.
    const bool replaces = OutputExists(outputPath_);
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
    status_ = MergedStatus(outputPath_, downSidePath_, result, failure,
                           replaces && result.Outcome != MergeOutcome::NotWritten);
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
    const std::u16string own = BoxText(side);
    const std::u16string other = BoxText(side == Side::Up ? Side::Down : Side::Up);
    std::u16string shown = ElideMiddle(own, room, width);
    if (other.empty() || other == own || shown != ElideMiddle(other, room, width)) {
        return shown;
    }
    // Where the two names part: after their common start, before their common end.
    const std::size_t shorter = std::min(own.size(), other.size());
    std::size_t start = 0;
    while (start < shorter && own[start] == other[start]) {
        ++start;
    }
    std::size_t end = 0;
    while (end < shorter - start && own[own.size() - 1 - end] == other[other.size() - 1 - end]) {
        ++end;
    }
    // A name that only adds to the other's keeps the characters around where it does.
    return ElideAround(own, start > 0 ? start - 1 : 0, std::min(own.size(), own.size() - end + 1),
                       room, width);
}

StatusLines StatusText::Shown(int room, const TextWidth& width) const {
    const std::u16string name = ElideMiddle(Name, room - width(Before + After), width);
    return {ElideEnd(Before + name + After, room, width), ElideEnd(SecondLine, room, width)};
}

// After a change of the paths the status line tells where the next merge will write, not what
// an earlier one wrote from other files.
void Form1State::ShowPaths() {
    beforeRefusal_.reset();
    if (upSidePath_.empty()) {
        status_ = {std::u16string(PickUpSideFirst), {}, {}, {}, std::u16string(HowToPick)};
        return;
    }
    const std::u16string name = ShownText(FileNameOf(outputPath_));
    const std::u16string where = u"併合ファイルの書き出し先：" + ShownText(outputPath_);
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
    const std::u16string_view next = OutputExists(outputPath_) ? MergeReplaces
                                     : downSidePath_.empty()   ? DownSideOrMerge
                                                               : MergeCreates;
    status_ = {
        u"書き出し先：", name, {}, std::u16string(next), where + u"\n" + std::u16string(next)};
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

std::u16string ElideAround(std::u16string_view text, std::size_t from, std::size_t to, int room,
                           const TextWidth& width) {
    if (width(text) <= room) {
        return std::u16string(text);
    }
    const std::size_t n = text.size();
    to = std::min(to, n);
    from = std::min(from, to);
    // `more` characters besides those kept, half before them and half after, the rest on the
    // other side where one side runs out.
    const auto around = [&](std::size_t more) {
        std::size_t before = std::min(more / 2, from);
        const std::size_t after = std::min(more - before, n - to);
        before = std::min(more - after, from);
        std::size_t first = from - before;
        std::size_t last = to + after;
        while (first > 0 && IsLowSurrogate(text[first])) {
            --first;
        }
        while (last < n && IsLowSurrogate(text[last])) {
            ++last;
        }
        return (first > 0 ? u"…" : u"") + std::u16string(text.substr(first, last - first)) +
               (last < n ? u"…" : u"");
    };
    if (width(around(0)) > room) {
        return ElideMiddle(text, room, width);
    }
    return around(MostThatFit(n - (to - from),
                              [&](std::size_t more) { return width(around(more)) <= room; }));
}

namespace {

bool IsIn(std::u16string_view set, char16_t c) {
    return set.find(c) != std::u16string_view::npos;
}

// Japanese line breaking (kinsoku): what may not begin a line, and what may not end one.
constexpr std::u16string_view NoLineStart = u"、。，．：；？！・ー…）」』】〕］｝〉》ぁぃぅぇぉっゃ"
                                            u"ゅょゎァィゥェォッャュョヮ々ゝゞ)]},.:;?!%";
constexpr std::u16string_view NoLineEnd = u"（「『【〔［｛〈《([{";
// Brackets around a name, which is never broken: "[線種]", "「北町」".
constexpr std::u16string_view NameOpens = u"[「『【［";
constexpr std::u16string_view NameCloses = u"]」』】］";
constexpr std::u16string_view Opens = u"（「『【〔［｛〈《([{";
constexpr std::u16string_view Closes = u"）」』】〕］｝〉》)]}";

bool IsDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９');
}

// A character of a Latin word or a number, which no line break splits.
bool IsWordCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= u'０' && c <= u'９') || (c >= u'Ａ' && c <= u'Ｚ') || (c >= u'ａ' && c <= u'ｚ') ||
           IsIn(u"_-.+#%=~'\"@&*$^|<>", c);
}

bool IsHiragana(char16_t c) {
    return c >= 0x3041 && c <= 0x309F;
}

// Where kana ends a phrase before a kanji or a katakana word: after a particle, or after more
// than one kana; one kana alone between kanji is part of the word ("上り側", "書き出し先").
bool EndsAPhrase(std::u16string_view line, std::size_t i) {
    const char16_t last = line[i - 1];
    return IsHiragana(last) &&
           (IsIn(u"をにでがはのともへやか", last) || (i >= 2 && IsHiragana(line[i - 2])));
}

// Where a phrase begins after kana: a kanji, a katakana word, a Latin word or a number.
bool StartsAPhrase(char16_t c) {
    const bool kanji = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
                       (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xD800 && c <= 0xDBFF);
    const bool katakana = (c >= 0x30A1 && c <= 0x30FA) || (c >= 0xFF66 && c <= 0xFF9D);
    return kanji || katakana || IsWordCharacter(c) || IsIn(Opens, c);
}

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// Where a path begins in `line`, or npos: at its start or after a space or a label's "：", "/",
// "\\" or a drive ("C:\", "C:/"). A path runs to the end of its line, as the messages put it.
std::size_t PathStart(std::u16string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0 && line[i - 1] != u' ' && line[i - 1] != u'：') {
            continue;
        }
        const bool drive =
            i + 2 < line.size() &&
            ((line[i] >= u'A' && line[i] <= u'Z') || (line[i] >= u'a' && line[i] <= u'z')) &&
            line[i + 1] == u':' && IsSeparator(line[i + 2]);
        if (IsSeparator(line[i]) || drive) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

// A comma between digit groups, as in "4,294,967,295": the run of digits and commas around it
// is one number grouped by threes, rather than fields such as "0,0,600".
bool GroupsDigits(std::u16string_view line, std::size_t comma) {
    const auto inRun = [](char16_t c) { return IsDigit(c) || c == u','; };
    std::size_t first = comma;
    while (first > 0 && inRun(line[first - 1])) {
        --first;
    }
    std::size_t last = comma;
    while (last < line.size() && inRun(line[last])) {
        ++last;
    }
    const std::u16string_view run = line.substr(first, last - first);
    const std::size_t lead = run.find(u',');
    if (lead == 0 || lead > 3 || (run.size() - lead) % 4 != 0) {
        return false;
    }
    for (std::size_t i = lead; i < run.size(); i += 4) {
        if (run[i] != u',' || !IsDigit(run[i + 1]) || !IsDigit(run[i + 2]) ||
            !IsDigit(run[i + 3])) {
            return false;
        }
    }
    return true;
}

// Whether a line may break before line[i], 0 < i < size: Anywhere, or InAName, inside a file's
// name, only where no other place fits.
enum class BreakPlace : unsigned char { Never, Anywhere, InAName };

std::vector<BreakPlace> BreakPlaces(std::u16string_view line) {
    std::vector<BreakPlace> may(line.size() + 1, BreakPlace::Never);
    const std::size_t path = PathStart(line);
    int inName = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char16_t before = line[i - 1];
        const char16_t after = line[i];
        if (IsIn(NameOpens, before)) {
            ++inName;
        } else if (IsIn(NameCloses, before) && inName > 0) {
            --inName;
        }
        if (inName > 0 || IsLowSurrogate(after) || IsIn(NoLineStart, after) ||
            IsIn(NoLineEnd, before) || after == u' ') {
            continue;
        }
        if (path != std::u16string_view::npos && i > path) {
            may[i] = IsSeparator(before)                ? BreakPlace::Anywhere
                     : before == u'_' || before == u'-' ? BreakPlace::InAName
                                                        : BreakPlace::Never;
            continue;
        }
        if (IsWordCharacter(before) && IsWordCharacter(after)) {
            continue;
        }
        // A number keeps the word that counts it or follows it ("4 行目", "500 を").
        const bool space = before == u' ' && !(i >= 2 && IsDigit(line[i - 2]));
        const bool comma = before == u',' && !GroupsDigits(line, i - 1);
        const bool breaks = IsIn(u"、。，．：", before) || IsIn(Opens, after) ||
                            IsIn(Closes, before) || space || comma ||
                            (EndsAPhrase(line, i) && StartsAPhrase(after)) || IsSeparator(before);
        may[i] = breaks ? BreakPlace::Anywhere : BreakPlace::Never;
    }
    return may;
}

// One line of no line end broken into lines `room` wide.
void BreakLine(std::u16string_view line, int room, const TextWidth& width, std::u16string& out) {
    const std::vector<BreakPlace> may = BreakPlaces(line);
    std::size_t start = 0;
    while (width(line.substr(start)) > room) {
        // The breaking space is left out of the line it ends.
        const auto lineUpTo = [&](std::size_t end) {
            std::size_t last = end;
            while (last > start && line[last - 1] == u' ') {
                --last;
            }
            return line.substr(start, last - start);
        };
        std::size_t end = 0;
        std::size_t inAName = 0;
        for (std::size_t i = start + 1; i < line.size(); ++i) {
            if (may[i] != BreakPlace::Never && width(lineUpTo(i)) <= room) {
                (may[i] == BreakPlace::Anywhere ? end : inAName) = i;
            }
            if (width(line.substr(start, i - start)) > room) {
                break;
            }
        }
        if (end == 0) {
            // A file's name longer than a line: after its last "_" or "-" that fits.
            end = inAName;
        }
        if (end == 0) {
            // No place to break fits: after the last character that does, at least one.
            end = start + 1;
            while (end < line.size() && (IsLowSurrogate(line[end]) ||
                                         width(line.substr(start, end + 1 - start)) <= room)) {
                ++end;
            }
            while (end < line.size() && IsLowSurrogate(line[end])) {
                ++end;
            }
            // Still no line begins with 、。）」 nor ends with （「, nor splits a pair.
            while (end > start + 1 && end < line.size() &&
                   (IsIn(NoLineStart, line[end]) || IsIn(NoLineEnd, line[end - 1]) ||
                    IsLowSurrogate(line[end]))) {
                --end;
            }
        }
        out += lineUpTo(end);
        out += u'\n';
        start = end;
        while (start < line.size() && line[start] == u' ') {
            ++start;
        }
    }
    out += line.substr(start);
}

} // namespace

std::u16string BreakLines(std::u16string_view text, int room, const TextWidth& width) {
    std::u16string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(u'\n', start);
        BreakLine(text.substr(start, end == std::u16string_view::npos ? end : end - start), room,
                  width, out);
        if (end == std::u16string_view::npos) {
            return out;
        }
        out += u'\n';
        start = end + 1;
    }
}

BoxMessage BoxMessage::Shown(int room, const TextWidth& width) const {
    return {Title, BreakLines(Text, room, width), BreakLines(Detail, room, width)};
}

int BoxLineRoom(int screenRoom, const TextWidth& width) {
    return std::min(screenRoom, width(std::u16string(30, u'国')));
}

void PrepareForEmergencies(OutOfMemoryReport report) {
    InstallEmergencyHandlers(
        "jvtmerge: ", report != nullptr ? OutOfMemoryForm::Box : OutOfMemoryForm::Lines, report);
}

} // namespace jvtmerge
