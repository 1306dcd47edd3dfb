// Form1's rules: the pickers, Delete, a dropped file, the merge behind "併合" and what the status
// line and the message boxes say about them.
#include "main_window.h"

#include "output_file.h"
#include "output_path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace jvtmerge {

namespace {

// The digits and a possible minus sign are plain ASCII, so widening each char to one char16_t
// already gives valid UTF-16.
std::u16string Number(long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string_view SideName(Side side) {
    return side == Side::Up ? u"上り側" : u"下り側";
}

std::filesystem::path EnginePath(const std::u16string& text) {
    return std::filesystem::path(text);
}

// What a merge run ended with, in the terms the window shows.
struct MergeReport {
    // A fresh report says that nothing was merged; CallRunMerge overwrites the outcome and counts
    // on each run, but the failure and warning fields only for the outcome they belong to.
    MergeOutcome Outcome = MergeOutcome::NoUpSideFile;
    int StationCount = 0;
    int DownTrainCount = 0;
    int UpTrainCount = 0;
    BoxMessage Failure; // for NotWritten
    Side WarningSide = Side::Up;
    long WarningLine = 0; // 0 when not known
};

// The engine's messages are UTF-8 and the window's are UTF-16, so all three parts are converted
// here.
BoxMessage ToBoxMessage(const MergeMessage& message) {
    return {Utf16FromUtf8(message.Title), Utf16FromUtf8(message.Text),
            Utf16FromUtf8(message.Detail)};
}

// The one call into the engine: runs the merge and shows its warning while it runs, as the
// engine asks.
MergeReport CallRunMerge(MergeWorkspace& workspace, const std::u16string& upSidePath,
                         const std::u16string& downSidePath, const std::u16string& outputPath,
                         WarningBox& warningBox) {
    const MergePaths paths{EnginePath(upSidePath), EnginePath(downSidePath),
                           EnginePath(outputPath)};
    MergeOptions options;
    // The callback holds warningBox by reference; `options` is a local that ends with this call,
    // and the caller's box outlives it.
    options.ShowWarning = [&warningBox](const MergeProblem& warning) {
        warningBox.Show(ToBoxMessage(RenderMessage(warning)));
    };
    const MergeResult result = RunMerge(workspace, paths, options);
    MergeReport report;
    report.Outcome = result.Outcome;
    report.StationCount = result.StationCount;
    report.DownTrainCount = result.DownTrainCount;
    report.UpTrainCount = result.UpTrainCount;
    if (result.Outcome == MergeOutcome::NotWritten) {
        report.Failure = ToBoxMessage(RenderMessage(result.Problem));
    }
    if (result.Outcome == MergeOutcome::MergedWithWarning) {
        // Any side other than DownSide is reported as the up side.
        report.WarningSide = result.Problem.Side == DownSide ? Side::Down : Side::Up;
        report.WarningLine = result.Problem.LineNumber;
    }
    return report;
}

std::u16string Counts(const MergeReport& report) {
    return u"（駅 " + Number(report.StationCount) + u"、下り列車 " + Number(report.DownTrainCount) +
           u" 本、上り列車 " + Number(report.UpTrainCount) + u" 本）";
}

// Builds a short text for the line itself and a full one with the whole path. With 12 stations, 30
// down and 28 up trains the short one ends in "駅12 下り30 上り28", while Counts spells the same
// numbers out.
StatusText MergedStatus(const std::u16string& outputPath, const MergeReport& report) {
    const std::u16string name(FileNameOf(outputPath));
    switch (report.Outcome) {
    case MergeOutcome::Merged:
        return {u"作成：",
                name,
                {},
                u"駅" + Number(report.StationCount) + u" 下り" + Number(report.DownTrainCount) +
                    u" 上り" + Number(report.UpTrainCount),
                outputPath + u" を書き出しました" + Counts(report)};
    case MergeOutcome::MergedWithWarning: {
        std::u16string where(SideName(report.WarningSide));
        if (report.WarningLine > 0) {
            where += u" " + Number(report.WarningLine) + u" 行目";
        }
        return {u"警告：", name, u" を途中まで作成", u"（" + where + u"）",
                outputPath + u" を途中まで書き出しました" + Counts(report) + u"\n" +
                    std::u16string(SideName(report.WarningSide)) +
                    u"ファイルに異常があったため、読めたところまでです"};
    }
    case MergeOutcome::NotWritten:
        return {u"併合できませんでした",
                {},
                {},
                report.Failure.Text,
                report.Failure.Text + u"\n" + report.Failure.Detail};
    // Merge returns before asking for a status in this case, so the empty status below is not
    // shown for it.
    case MergeOutcome::NoUpSideFile:
        break;
    }
    return {};
}

} // namespace

MainWindow::MainWindow(CommonDialog& commonDialog, WarningBox& warningBox)
    : commonDialog_(commonDialog), warningBox_(warningBox) {}

const std::u16string& MainWindow::BoxText(Side side) const {
    return side == Side::Up ? text1_ : text2_;
}

const std::u16string& MainWindow::BoxToolTip(Side side) const {
    return side == Side::Up ? upSidePath_ : downSidePath_;
}

void MainWindow::SelectFile(Side side) {
    // Both sides share one dialog object, so its properties are set anew before each opening;
    // otherwise the title of the other side could remain.
    commonDialog_.DialogTitle = side == Side::Up ? UpSideDialogTitle : DownSideDialogTitle;
    commonDialog_.Flags = OpenHideReadOnly;
    commonDialog_.Filter = TimetableFilter;
    commonDialog_.DefaultExt = TimetableExtension;
    // A cancel keeps every choice: it does not take over the file chosen last in either picker.
    if (commonDialog_.ShowOpen()) {
        TakeFile(side, commonDialog_.FileName, commonDialog_.FileTitle);
    }
}

void MainWindow::TakeFile(Side side, std::u16string_view fileName, std::u16string_view fileTitle) {
    if (side == Side::Up) {
        upSidePath_ = fileName;
        text1_ = fileTitle;
        // Derived only after both the path and the title are stored, because it needs the two
        // together. The down side never affects where the output goes.
        outputPath_ =
            DeriveOutputPath(std::u16string_view(upSidePath_), std::u16string_view(text1_));
    } else {
        downSidePath_ = fileName;
        text2_ = fileTitle;
    }
    ShowPaths();
}

// Clearing the up side leaves outputPath_ at its old value, so upSidePath_, not outputPath_, tells
// whether there is a destination to show.
void MainWindow::DeleteKey(Side side) {
    if (side == Side::Up) {
        upSidePath_.clear();
        text1_.clear();
    } else {
        downSidePath_.clear();
        text2_.clear();
    }
    ShowPaths();
}

void MainWindow::Merge() {
    const MergeReport report =
        CallRunMerge(workspace_, upSidePath_, downSidePath_, outputPath_, warningBox_);
    // Without an up side file the run changes nothing on screen: no box, and the status line keeps
    // its text.
    if (report.Outcome == MergeOutcome::NoUpSideFile) {
        return;
    }
    // Only a failure needs a box here; a warning was already shown through the callback while the
    // engine ran.
    if (report.Outcome == MergeOutcome::NotWritten) {
        warningBox_.Show(report.Failure);
    }
    status_ = MergedStatus(outputPath_, report);
}

// After a change of the paths the status line tells where the next merge will write, not what
// an earlier one wrote from other files.
void MainWindow::ShowPaths() {
    if (upSidePath_.empty()) {
        status_ = {};
        return;
    }
    status_ = {u"書き出し先：",
               std::u16string(FileNameOf(outputPath_)),
               {},
               {},
               u"併合ファイルの書き出し先: " + outputPath_};
}

// The result is a view into `path`, so it must not outlive that string. A path that ends in a
// separator gives an empty name.
std::u16string_view FileNameOf(std::u16string_view path) {
#ifdef _WIN32
    const std::size_t separator = path.find_last_of(u"/\\");
#else
    // Elsewhere than on Windows a backslash is an ordinary character of a file name and must not
    // split it.
    const std::size_t separator = path.find_last_of(u'/');
#endif
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

// Searches by halves for the largest number of kept characters that fits `room` with the "…"
// included. If not even one fits beside it, the result is "…" alone, even when that is wider than
// `room`.
std::u16string ElideMiddle(std::u16string_view text, int room,
                           const std::function<int(std::u16string_view)>& width) {
    if (width(text) <= room) {
        return std::u16string(text);
    }
    const auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    // Cut points never split a surrogate pair.
    const auto joined = [&](std::size_t keep) {
        // The end gets the odd character: it tells files apart more often than the start.
        std::size_t head = keep / 2;
        // For 10 characters with keep 5, head is 2 and tail is 10 - 3 = 7, so characters 0-1 and
        // 7-9 stay.
        std::size_t tail = text.size() - (keep - keep / 2);
        // Both cuts move outwards from the kept text, dropping the whole pair, so no more than
        // `keep` characters remain.
        while (head > 0 && head < text.size() && isLow(text[head])) {
            --head;
        }
        while (tail < text.size() && isLow(text[tail])) {
            ++tail;
        }
        return std::u16string(text.substr(0, head)) + u"…" + std::u16string(text.substr(tail));
    };
    // The most characters kept that still fit: fewer kept never makes the text wider.
    std::size_t low = 0;
    // The whole text did not fit, so at least one character has to go.
    std::size_t high = text.size() - 1;
    while (low < high) {
        // Rounded up so that the search ends: with low 3 and high 4 it tries 4, whereas rounding
        // down would try 3 and could set low to 3 forever.
        const std::size_t middle = (low + high + 1) / 2;
        if (width(joined(middle)) <= room) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return joined(low);
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes; four
    // bytes become two units.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Past the end this reads 0, which is no continuation byte, so a sequence cut short fails
        // its test instead of reading beyond the text.
        const auto byte = [&](std::size_t k) {
            return static_cast<unsigned char>(k < text.size() ? text[k] : 0);
        };
        const unsigned char lead = byte(i);
        // Unless a branch below matches, the byte becomes U+FFFD and is skipped alone, so the loop
        // always advances.
        char32_t c = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0 && (byte(i + 1) & 0xC0) == 0x80) {
            c = (char32_t(lead & 0x1F) << 6) | (byte(i + 1) & 0x3F);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && (byte(i + 1) & 0xC0) == 0x80 &&
                   (byte(i + 2) & 0xC0) == 0x80) {
            // For example E9 A7 85 gives 0x9000 + 0x9C0 + 0x5 = U+99C5, "駅".
            c = (char32_t(lead & 0x0F) << 12) | (char32_t(byte(i + 1) & 0x3F) << 6) |
                (byte(i + 2) & 0x3F);
            length = 3;
        } else if (lead >= 0xF0 && lead < 0xF5 && (byte(i + 1) & 0xC0) == 0x80 &&
                   (byte(i + 2) & 0xC0) == 0x80 && (byte(i + 3) & 0xC0) == 0x80) {
            c = (char32_t(lead & 0x07) << 18) | (char32_t(byte(i + 1) & 0x3F) << 12) |
                (char32_t(byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
            length = 4;
        }
        // Refuses encoded surrogates, values above U+10FFFF and overlong forms; overlong pairs are
        // already kept out by the 0xC2 bound. ED A0 80 decodes to 0xD800, so it becomes three
        // U+FFFD, one for each byte.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || (length == 3 && c < 0x800) ||
            (length == 4 && c < 0x10000)) {
            c = 0xFFFD;
            length = 1;
        }
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

void PrepareForEmergencies() {
    RemoveTemporaryOutputOnInterrupt();
    // The handler serves the whole process and must not return, because operator new would then
    // try the same allocation again.
    std::set_new_handler([] {
        RemoveTemporaryOutputNow();
        // Nothing may be allocated here; stderr is unbuffered.
        static const char Text[] = "jvtmerge: メモリが足りません\n";
        std::fwrite(Text, 1, sizeof Text - 1, stderr);
        // Ends at once without running destructors or exit handlers, so the temporary output has
        // to be removed before this.
        std::_Exit(ExitNotWritten);
    });
}

} // namespace jvtmerge
