// The merge: the workspace that holds the merged timetable, the run that fills it from the two
// input files and writes it out, and the dispatch of each input line by section state.
#include "merge_run.h"

#include "head_sections.h"
#include "platform.h"
#include "train_sections.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace jvtmerge {

namespace fs = std::filesystem;

void ResetWorkspace(MergeWorkspace& workspace) {
    EmptyTable(workspace.LineTypeTable);
    EmptyTable(workspace.StationTable);
    EmptyTable(workspace.DownHeadTable);
    EmptyTable(workspace.DownTimeTable);
    EmptyTable(workspace.UpHeadTable);
    EmptyTable(workspace.UpTimeTable);
    workspace.StationCount = 0;
    workspace.LineTypeCount = 0;
    workspace.DownTrainCount = 0;
    workspace.UpTrainCount = 0;
    workspace.StationOffset = 0;
    workspace.CurrentSection = SectionBetween;
    workspace.RecordStage = 0;
    workspace.HeadColumn = 0;
    workspace.TimeColumn = 0;
    workspace.FormatError = false;
    workspace.LimitExceeded = LimitKind::None;
    workspace.LimitDirection = Direction::Down;
    workspace.PassNumber = 0;
    workspace.TitleLine.clear();
    workspace.CurrentLine.clear();
}

void ReadLine(MergeWorkspace& workspace, TimetableReader& input) {
    workspace.CurrentLine.assign(NextLine(input));
    switch (workspace.CurrentSection) {
    case SectionBetween:
        RecogniseHeader(workspace);
        break;
    case SectionTitle:
        ReadTitleLine(workspace);
        break;
    case SectionStations:
        ReadStationLine(workspace);
        break;
    case SectionLineTypes:
        ReadLineTypeLine(workspace);
        break;
    case SectionDownTrains:
        ReadTrainLine(workspace, Direction::Down);
        break;
    case SectionUpTrains:
        ReadTrainLine(workspace, Direction::Up);
        break;
    default:
        workspace.FormatError = true;
        break;
    }
}

ExitStatus ExitStatusFor(MergeOutcome outcome) {
    switch (outcome) {
    case MergeOutcome::Merged:
        return ExitMerged;
    case MergeOutcome::MergedWithWarning:
        return ExitMergedWithWarning;
    case MergeOutcome::NoUpSideFile:
        return ExitUsage;
    case MergeOutcome::NotWritten:
        break;
    }
    return ExitNotWritten;
}

namespace {

// How much of an offending line a message shows.
constexpr std::size_t ShownLineChars = 80;

std::string PathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// An input line as a message shows it: cut to a readable length, with control characters
// (which a terminal would act on) shown as U+FFFD.
std::string ShownLine(std::u16string_view line) {
    if (line.empty()) {
        return "（空行）";
    }
    std::string out;
    const std::size_t shown = std::min(line.size(), ShownLineChars);
    for (std::size_t i = 0; i < shown; ++i) {
        char32_t c = line[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < shown && line[i + 1] >= 0xDC00 &&
            line[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
            ++i;
        } else if ((c < 0x20 && c != u'\t') || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    if (shown < line.size()) {
        out += "…";
    }
    return out;
}

const char* SideName(int passNumber) {
    return passNumber == 1 ? "上り側" : "下り側";
}

std::string LineDetail(const fs::path& path, long lineNumber, std::u16string_view line) {
    return "ファイル: " + PathText(path) + "\n" + std::to_string(lineNumber) +
           " 行目: " + ShownLine(line);
}

struct ReasonEntry {
    std::errc Code;
    const char* Text;
};

// What the user is told for each system error; anything else is named by the system's own text.
constexpr ReasonEntry Reasons[] = {
    {std::errc::no_such_file_or_directory, "ファイルまたはフォルダーがありません"},
    {std::errc::is_a_directory, "フォルダーです（ファイルを指定してください）"},
    {std::errc::not_a_directory, "パスの途中にフォルダーではなくファイルがあります"},
    {std::errc::permission_denied, "アクセスが拒否されました"},
    {std::errc::operation_not_permitted, "アクセスが拒否されました"},
    {std::errc::no_space_on_device, "ディスクの空き容量が足りません"},
    {std::errc::read_only_file_system, "読み取り専用の場所です"},
    {std::errc::file_too_large, "ファイルが大きすぎます"},
    {std::errc::illegal_byte_sequence, "コードページ 932 で表せない文字があります"},
    {std::errc::io_error, "装置の入出力エラーです（ディスクや接続を確かめてください）"},
    {std::errc::filename_too_long, "パスが長すぎます"},
    {std::errc::too_many_symbolic_link_levels, "シンボリックリンクが循環しています"},
    {std::errc::too_many_files_open, "開いているファイルが多すぎます"},
    {std::errc::too_many_files_open_in_system, "開いているファイルが多すぎます"},
    {std::errc::device_or_resource_busy, "ほかのプログラムが使用中です"},
    {std::errc::text_file_busy, "ほかのプログラムが使用中です"},
    {std::errc::not_enough_memory, "メモリが足りません"},
    {std::errc::invalid_argument, "ファイルの名前が正しくありません"},
};

std::string ReasonText(const std::error_code& error) {
    for (const ReasonEntry& reason : Reasons) {
        if (error == reason.Code) {
            return reason.Text;
        }
    }
    return "システムのエラー（" + error.message() + "）";
}

MergeMessage InputFailure(int passNumber, const fs::path& path, const std::error_code& error) {
    return {"読み込みエラー", std::string(SideName(passNumber)) + "ファイルを読み込めません",
            "ファイル: " + PathText(path) + "\n理由: " + ReasonText(error)};
}

MergeMessage DecodeFailure(int passNumber, const fs::path& path, std::string_view bytes,
                           std::size_t badOffset) {
    char byteText[8];
    std::snprintf(byteText, sizeof byteText, "0x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes[badOffset])));
    std::string detail = "ファイル: " + PathText(path) + "\n" +
                         std::to_string(LineNumberAt(bytes, badOffset)) + " 行目に読めないバイト " +
                         byteText + " があります";
    if (LooksLikeUtf8(bytes)) {
        detail += "\nこのファイルは UTF-8 で保存されているようです。"
                  "Shift_JIS (コードページ 932) で保存し直してください。";
    }
    return {"文字コードエラー",
            std::string(SideName(passNumber)) +
                "ファイルはコードページ 932 のテキストではありません",
            detail};
}

std::string LimitText(const MergeWorkspace& workspace) {
    switch (workspace.LimitExceeded) {
    case LimitKind::Stations:
        return "駅の数が上限の " + std::to_string(MaxStations) + " を超えます（両ファイルの合計）";
    case LimitKind::LineTypes:
        return "線種の数が上限の " + std::to_string(MaxLineTypes) + " を超えます";
    case LimitKind::Trains:
        return std::string(workspace.LimitDirection == Direction::Down ? "下り" : "上り") +
               "列車の数が上限の " + std::to_string(MaxTrainsPerDirection) + " を超えます";
    case LimitKind::TimeColumns:
    case LimitKind::None:
        break;
    }
    return "時刻の欄が上限の " + std::to_string(MaxTimeColumns) +
           " 列を超えます（上り側ファイルの駅の数を含みます）";
}

MergeMessage LimitFailure(const MergeWorkspace& workspace, const fs::path& path, long lineNumber,
                          std::u16string_view line) {
    return {"容量超過",
            std::string(SideName(workspace.PassNumber)) +
                "ファイルを併合できません: " + LimitText(workspace),
            LineDetail(path, lineNumber, line)};
}

MergeMessage FormatWarning(const MergeWorkspace& workspace, const fs::path& path, long lineNumber) {
    return {"ファイル異常", std::string(SideName(workspace.PassNumber)) + "ファイルが異常です",
            LineDetail(path, lineNumber, workspace.CurrentLine)};
}

MergeMessage OutputFailure(const fs::path& path, const std::error_code& error) {
    return {"書き込みエラー", "併合ファイルを書き込めません",
            "ファイル: " + PathText(path) + "\n理由: " + ReasonText(error)};
}

MergeResult NotWritten(MergeMessage message) {
    MergeResult result;
    result.Outcome = MergeOutcome::NotWritten;
    result.Failure = std::move(message);
    return result;
}

// Past this the time pools grow as they need; no real timetable comes near it.
constexpr std::size_t MaxReservedPoolChars = std::size_t{16} << 20;

// The size of an input file, no more than the reader takes; 0 when it has none that can be read.
std::size_t InputSize(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = path.empty() ? 0 : fs::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(std::min(size, MaxInputFileBytes));
}

enum class PassEnd { Complete, FormatError, Failed };

// One pass over one input file. Unless it is Complete, `message` says why it ended. `bytes` and
// `input` come from the caller, so that the second pass reuses the memory of the first.
PassEnd ReadPass(MergeWorkspace& workspace, int passNumber, const fs::path& path,
                 std::string& bytes, TimetableReader& input, MergeMessage& message) {
    workspace.CurrentSection = SectionBetween;
    workspace.PassNumber = passNumber;
    workspace.RecordStage = 0;
    workspace.StationOffset = passNumber == 1 ? 0 : workspace.StationCount;

    std::error_code error;
    if (!ReadFileBytes(path, bytes, error)) {
        message = InputFailure(passNumber, path, error);
        return PassEnd::Failed;
    }
    std::size_t badOffset = 0;
    input.Text.clear();
    input.Position = 0;
    input.LineNumber = 0;
    if (!DecodeCp932(bytes, input.Text, badOffset)) {
        message = DecodeFailure(passNumber, path, bytes, badOffset);
        return PassEnd::Failed;
    }
    // The line before, for a capacity passed where a section ends: the fault is in the record
    // that the ending line closed.
    std::u16string_view lastLine;
    while (!AtEnd(input)) {
        const std::size_t start = input.Position;
        ReadLine(workspace, input);
        const std::u16string_view line =
            std::u16string_view(input.Text).substr(start, workspace.CurrentLine.size());
        if (workspace.LimitExceeded != LimitKind::None) {
            message = line.empty() ? LimitFailure(workspace, path, input.LineNumber - 1, lastLine)
                                   : LimitFailure(workspace, path, input.LineNumber, line);
            return PassEnd::Failed;
        }
        if (workspace.FormatError) {
            message = FormatWarning(workspace, path, input.LineNumber);
            return PassEnd::FormatError;
        }
        lastLine = line;
    }
    if (workspace.CurrentSection == SectionDownTrains ||
        workspace.CurrentSection == SectionUpTrains) {
        CloseTrainSection(workspace);
        if (workspace.LimitExceeded != LimitKind::None) {
            message = LimitFailure(workspace, path, input.LineNumber, lastLine);
            return PassEnd::Failed;
        }
    }
    return PassEnd::Complete;
}

} // namespace

MergeResult RunMerge(MergeWorkspace& workspace, const MergePaths& paths,
                     const WarningCallback& showWarning) {
    ResetWorkspace(workspace);
    MergeResult result;
    if (paths.UpSidePath.empty()) {
        return result;
    }
    bool warned = false;
    // Line types come from the up-side file only, so their count is taken after pass 1.
    int lineTypes = 0;
    {
        // Room for what the two files can bring, taken at once: growing step by step would copy
        // the buffers and the time pools over and over, and room never used is never touched.
        // Code page 932 gives no more characters than bytes; the small additions are the slack
        // that the reader and the decoder ask for.
        const std::size_t upSize = InputSize(paths.UpSidePath);
        const std::size_t downSize = InputSize(paths.DownSidePath);
        std::string bytes;
        bytes.reserve(std::max(upSize, downSize) + 1);
        TimetableReader input;
        input.Text.reserve(std::max(upSize, downSize) + 16);
        const std::size_t poolChars = std::min(upSize + downSize, MaxReservedPoolChars);
        workspace.DownTimeTable.Pool.reserve(poolChars);
        workspace.UpTimeTable.Pool.reserve(poolChars);
        for (int pass = 1; pass <= 2 && !warned; ++pass) {
            const fs::path& path = pass == 1 ? paths.UpSidePath : paths.DownSidePath;
            if (path.empty()) {
                break;
            }
            MergeMessage message;
            const PassEnd end = ReadPass(workspace, pass, path, bytes, input, message);
            if (end == PassEnd::Failed) {
                return NotWritten(std::move(message));
            }
            if (end == PassEnd::FormatError) {
                warned = true;
                if (showWarning) {
                    showWarning(message);
                }
                result.Warning = std::move(message);
            }
            if (pass == 1) {
                lineTypes = workspace.LineTypeCount;
            }
        }
    }
    const int stations = workspace.StationCount;

    TimetableWriter output;
    if (!OpenOutput(output, paths.OutputPath)) {
        return NotWritten(OutputFailure(paths.OutputPath, output.Error));
    }
    WriteHeadSections(output, workspace, stations, lineTypes);
    WriteTrainSection(output, workspace, Direction::Down, workspace.DownTrainCount, stations);
    WriteLineEnd(output);
    WriteTrainSection(output, workspace, Direction::Up, workspace.UpTrainCount, stations);
    if (!CommitOutput(output)) {
        return NotWritten(OutputFailure(paths.OutputPath, output.Error));
    }

    result.Outcome = warned ? MergeOutcome::MergedWithWarning : MergeOutcome::Merged;
    result.StationCount = stations;
    result.DownTrainCount = workspace.DownTrainCount;
    result.UpTrainCount = workspace.UpTrainCount;
    return result;
}

} // namespace jvtmerge
