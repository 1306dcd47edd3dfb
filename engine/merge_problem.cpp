// Every text the user reads about a merge run, in one place: the titles, the messages, the
// reasons for system errors, the rules a line can break, and the report on joined trains.
#include "merge_problem.h"

#include "merge_run.h"
#include "utf8.h"

#include <cstdio>

namespace jvtmerge {

namespace fs = std::filesystem;

namespace {

// Characters that a terminal acts on instead of showing: C0 but TAB, DEL and C1.
bool IsControl(char32_t c) {
    // Line feed and carriage return count as controls too, so a file name that holds one cannot
    // start a line of its own in a message.
    return (c < 0x20 && c != U'\t') || (c >= 0x7F && c <= 0x9F);
}

// UTF-8 as a message shows it: invalid bytes and control characters as U+FFFD.
std::string Shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The loop has no increment because NextUtf8 moves i past what it decoded. The reserve is only
    // a first guess: a one-byte control character becomes the three bytes of U+FFFD, so the result
    // can be longer than the input.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextUtf8(text, i);
        AppendUtf8(out, IsControl(c) ? ReplacementCharacter : c);
    }
    return out;
}

std::string ShownLine(const MergeProblem& problem) {
    // An empty line gets words of its own, since nothing would be visible after the line number. A
    // line that was cut is not called empty, even if no text of it was kept.
    if (problem.Line.empty() && !problem.LineCut) {
        return "（空行）";
    }
    return Shown(problem.Line) + (problem.LineCut ? "…" : "");
}

std::string FileLine(const MergeProblem& problem) {
    return "ファイル: " + ShownPath(problem.File);
}

std::string LineDetail(const MergeProblem& problem) {
    return FileLine(problem) + "\n" + std::to_string(problem.LineNumber) +
           " 行目: " + ShownLine(problem);
}

struct ReasonEntry {
    std::errc Code;
    const char* Text;
};

// What the user is told for each system error; anything else is named by the system's own text.
constexpr ReasonEntry Reasons[] = {
    {std::errc::no_such_file_or_directory, "ファイルまたはフォルダーがありません"},
    {std::errc::is_a_directory, "フォルダーです（ファイルを指定してください）"},
    {std::errc::no_such_device, "装置です（ファイルを指定してください）"},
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
    {std::errc::interrupted, "中断されました"},
};

std::string ReasonText(const std::error_code& error) {
    for (const ReasonEntry& reason : Reasons) {
        // Comparing an error_code with an errc tests for equivalence, not for the same number, so
        // a platform's own code matches when its category maps it to that condition. The first
        // matching entry wins.
        if (error == reason.Code) {
            return reason.Text;
        }
    }
    // The system's text comes from outside the program, so it passes through Shown like a path or
    // an input line.
    return "システムのエラー（" + Shown(error.message()) + "）";
}

// Returns string literals, which the caller need not free. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a rule added without a text; until
// then such a rule gets the general sentence at the end.
const char* RuleText(FormatRule rule) {
    switch (rule) {
    case FormatRule::EmptyLineOutsideSection:
        return "見出しの来るところに空行があります（ファイルが空行で始まっているか、"
               "セクションの後に空行が二つ続いています）";
    case FormatRule::HeaderWithExtraCharacters:
        return "見出しの行に余分な文字があります（前後の空白なども取り除いてください）";
    case FormatRule::NotAHeader:
        return "セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）では"
               "ありません";
    case FormatRule::TitleNotClosed:
        return "タイトルのセクションが閉じていません（[Korvel] の次の 1 行がタイトルで、"
               "その次は空行でなければなりません）";
    case FormatRule::FieldOutsideRecord:
        return "列車の記録の外に欄があります";
    case FormatRule::None:
        break;
    }
    return "ファイルの形式に合わない行です";
}

// The numbers come from the constants that size the workspace, so a changed capacity changes the
// message with it. LimitDirection is read only for Trains.
std::string LimitText(const MergeProblem& problem) {
    switch (problem.Limit) {
    case LimitKind::Stations:
        return "駅の数が上限の " + std::to_string(MaxStations) + " を超えます（両ファイルの合計）";
    case LimitKind::LineTypes:
        return "線種の数が上限の " + std::to_string(MaxLineTypes) + " を超えます";
    case LimitKind::Trains:
        return std::string(problem.LimitDirection == Direction::Down ? "下り" : "上り") +
               "列車の数が上限の " + std::to_string(MaxTrainsPerDirection) + " を超えます";
    // A down-side train's columns start after the up-side file's stations. With 300 stations
    // there, 200 columns are left to the down side, which is why the text mentions them.
    case LimitKind::TimeColumns:
        return "時刻の欄が上限の " + std::to_string(MaxTimeColumns) +
               " 列を超えます（上り側ファイルの駅の数を含みます）";
    case LimitKind::None:
        break;
    }
    return "容量を超えます";
}

// A refusal that has a kind of its own is explained by it. With None the system error speaks,
// which also covers a failed write, where RunMerge leaves Refusal unset.
std::string OutputReason(const MergeProblem& problem) {
    switch (problem.Refusal) {
    case OutputRefusal::ReadOnly:
        return "読み取り専用のファイルです（上書きしません）";
    case OutputRefusal::NotAFile:
        return "通常のファイルではありません（装置やパイプなどは上書きしません）";
    case OutputRefusal::None:
        break;
    }
    return ReasonText(problem.SystemError);
}

// Returns a std::string so that RenderMessage can append literals with +, which two plain
// character pointers do not allow.
std::string SideText(const MergeProblem& problem) {
    return SideName(problem.Side);
}

} // namespace

const char* SideName(int side) {
    // Any value but UpSide gives the down side, OutputSide included, so the messages about the
    // output do not name a side.
    return side == UpSide ? "上り側" : "下り側";
}

std::string ShownPath(const fs::path& path) {
    // u8string gives UTF-8 whatever the platform's native path encoding. It is kept in a named
    // variable because the view passed to Shown points into it, and char may alias its bytes.
    const std::u8string text = path.u8string();
    return Shown(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string RenderJoinReport(Direction direction, const JoinReport& report) {
    std::string text = std::string(direction == Direction::Down ? "下り" : "上り") +
                       "列車: 同じ列車番号の組を " + std::to_string(report.Joined) +
                       " 組マージしました";
    // The total is right only if a pair is counted under one reason. With 1, 2 and 0 the text
    // reports 3 pairs not joined, then the three counts separately.
    const int refused =
        report.HeadFieldsDiffer + report.RemarksDiffer + report.TimesUnderOneStation;
    if (refused != 0) {
        text += "。" + std::to_string(refused) + " 組はマージできませんでした（先頭の 4 欄が違う " +
                std::to_string(report.HeadFieldsDiffer) + "、備考が違う " +
                std::to_string(report.RemarksDiffer) + "、同じ駅に両方の時刻がある " +
                std::to_string(report.TimesUnderOneStation) + "）";
    }
    return text;
}

// Each kind reads only its own fields of the problem, so whoever sets What must fill those too.
// None, or a value without a case, ends in the empty message at the bottom.
MergeMessage RenderMessage(const MergeProblem& problem) {
    switch (problem.What) {
    case ProblemKind::None:
        break;
    case ProblemKind::FormatWarning:
        return {"ファイル異常", SideText(problem) + "ファイルが異常です",
                LineDetail(problem) + "\n理由: " + RuleText(problem.Rule)};
    case ProblemKind::InputUnreadable:
        return {"読み込みエラー", SideText(problem) + "ファイルを読み込めません",
                FileLine(problem) + "\n理由: " + ReasonText(problem.SystemError)};
    // The braces give byteText and detail a scope of their own; without them the later case labels
    // would jump past their initialisation, which does not compile.
    case ProblemKind::InputNotCp932: {
        char byteText[8];
        // The format expects an unsigned int, hence the conversion. A byte 0x83 gives "0x83", four
        // characters and the terminating null, which fits the eight.
        std::snprintf(byteText, sizeof byteText, "0x%02X", unsigned{problem.BadByte});
        std::string detail = FileLine(problem) + "\n" + std::to_string(problem.LineNumber) +
                             " 行目に読めないバイト " + byteText + " があります";
        if (problem.LooksLikeUtf8) {
            detail += "\nこのファイルは UTF-8 で保存されているようです。"
                      "Shift_JIS (コードページ 932) で保存し直してください。";
        }
        return {"文字コードエラー",
                SideText(problem) + "ファイルはコードページ 932 のテキストではありません", detail};
    }
    case ProblemKind::CapacityPassed:
        // The limit goes in the main text and the line in the details. That line can be the one
        // before the line last read, when the capacity was passed as a section closed.
        return {"容量超過", SideText(problem) + "ファイルを併合できません: " + LimitText(problem),
                LineDetail(problem)};
    case ProblemKind::OutputRefused:
    case ProblemKind::OutputUnwritable:
        return {"書き込みエラー", "併合ファイルを書き込めません",
                FileLine(problem) + "\n理由: " + OutputReason(problem)};
    case ProblemKind::OutOfMemory:
        // Memory can run out while no file is being handled; the details are then left empty
        // instead of showing a label with no path.
        return {"メモリ不足", "メモリが足りません",
                problem.File.empty() ? std::string() : FileLine(problem)};
    }
    return {};
}

} // namespace jvtmerge
