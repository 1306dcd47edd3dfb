// Every text the user reads about a merge run, in one place: the titles, the messages, the
// reasons for system errors, the rules a line can break, and the report on joined trains.
#include "jvtmerge/merge_problem.h"

#include "jvtmerge/run_facts.h"
#include "merge/workspace.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace jvtmerge {

namespace fs = std::filesystem;

namespace {

// Both ends belong to the range. IsControl needs the table sorted by First and free of overlaps.
struct CodeRange {
    char32_t First;
    char32_t Last;
};

// Characters that act on the text around them instead of showing: the controls a terminal obeys
// (Cc), the format characters that reorder text or hide in it, such as the bidirectional marks,
// overrides and isolates, the zero-width ones and the tags (Cf), and the line and paragraph
// separators (Zl, Zp).
constexpr CodeRange ControlCharacters[] = {
#include "text/control_characters.inc"
};

bool IsControl(char32_t c) {
    // Finds the first range that starts past `c`; only the range just before it can hold `c`. With
    // ranges 10 to 20 and 30 to 40, 25 finds the second, steps back to the first and fails against
    // its end, 20. A character before the first range has nothing to step back to.
    const auto* after = std::upper_bound(
        std::begin(ControlCharacters), std::end(ControlCharacters), c,
        [](char32_t value, const CodeRange& range) { return value < range.First; });
    return after != std::begin(ControlCharacters) && c <= (after - 1)->Last;
}

// A line of a timetable file shows its TABs (one starts each continuation line); a name never
// needs one.
std::string Shown(std::string_view text, bool keepTabs) {
    std::string out;
    out.reserve(text.size());
    // NextUtf8 moves `i` on past the character it reads, which is why the loop has no step of its
    // own. Each control character becomes one replacement character, so the user can see that
    // something stood there.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextUtf8(text, i);
        AppendUtf8(out, IsControl(c) && !(keepTabs && c == U'\t') ? ReplacementCharacter : c);
    }
    return out;
}

} // namespace

std::string ShownText(std::string_view text) {
    // A TAB is replaced here like any other control character; only ShownLine keeps it.
    return Shown(text, false);
}

// The same replacement for UTF-16 text, which also has to deal with surrogates: a valid pair is
// judged as one character, and a lone half is replaced.
std::u16string ShownText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool pairs = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                           text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (pairs) {
            // 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The control ranges
            // are in code points, so the pair has to be put together before it can be looked up.
            const char32_t c = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            if (IsControl(c)) {
                out.push_back(static_cast<char16_t>(ReplacementCharacter));
            } else {
                out.append(text.substr(i, 2));
            }
            // Both branches above dealt with two units, so the second is stepped over here;
            // otherwise it would be read again as a lone half and add a replacement character.
            ++i;
        } else if ((unit >= 0xD800 && unit <= 0xDFFF) || IsControl(unit)) {
            out.push_back(static_cast<char16_t>(ReplacementCharacter));
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

namespace {

std::string ShownLine(const MergeProblem& problem) {
    // A line that is empty because its shown part was cut is not an empty line: it still gets the
    // "…" below.
    if (problem.Line.empty() && !problem.LineCut) {
        return "（空行）";
    }
    return Shown(problem.Line, true) + (problem.LineCut ? "…" : "");
}

// In a run of more than two inputs an input's side does not tell which it is: its position does.
bool NamedByPosition(const MergeProblem& problem) {
    // Both conditions are needed: with up to two inputs the side is enough, and a file whose index
    // is below 0 is not one of the numbered inputs.
    return problem.InputCount > 2 && problem.Where.Index >= 0;
}

std::string Position(RunFile file) {
    // The index counts from 0 and the position from 1, so the first input reads "1 番目".
    return RenderPosition(file.Index + 1);
}

// An input in a sentence: "下り側ファイル bad.jvt", or by its position "3 番目のファイル bad.jvt
// （下り側）".
std::string InputPhrase(RunFile file, const fs::path& path, bool byPosition) {
    // The form by position ends in a bracket and the form by side ends in the path, so callers
    // that go on with a sentence add a space after the second only.
    if (byPosition) {
        return Position(file) + "のファイル " + ShownPath(path) + "（" + SideName(file.FileSide()) +
               "）";
    }
    return std::string(SideName(file.FileSide())) + "ファイル " + ShownPath(path);
}

std::string FileLine(const MergeProblem& problem) {
    // The first line of most details. It names the position only under the rule of
    // NamedByPosition; PlacedFileLine names it whatever the number of inputs.
    return (NamedByPosition(problem) ? Position(problem.Where) + "のファイル：" : "ファイル：") +
           ShownPath(problem.File);
}

// "3 番目のファイル：north.jvt", for a message whose file is known by its place in the run.
std::string PlacedFileLine(const MergeProblem& problem) {
    return Position(problem.Where) + "のファイル：" + ShownPath(problem.File);
}

std::string LineDetail(const MergeProblem& problem) {
    // Two lines of text: the file, then the number and the content of the line at issue. The
    // content goes through ShownLine, so control characters in the file do not reach the user's
    // terminal.
    return FileLine(problem) + "\n" + std::to_string(problem.LineNumber) + " 行目：" +
           ShownLine(problem);
}

// Code is a portable condition, so one entry serves each platform's own error numbers that map to
// it. Text is a literal and is never freed.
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
        // Comparing with a std::errc asks the error's category whether the two are equivalent, so
        // a system code matches when it maps to that condition. The first match in the table is
        // used.
        if (error == reason.Code) {
            return reason.Text;
        }
    }
    // The system's wording comes from outside the program, so it is cleaned of control characters
    // like a file's name.
    return "システムのエラー（" + ShownText(error.message()) + "）";
}

// The words for a rule, a limit, an output's refusal and a fault of sharing below are each a
// switch without a default, so that a value added to its enumeration does not build until it has
// its words; each gives none (null, or empty) for a value that is not one, where EveryMessageText,
// which walks the values from 0, stops.
const char* RuleWords(FormatRule rule) {
    // The words for None are the general ones, and RuleText falls back on them for a value without
    // words.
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
        return "ファイルの形式に合わない行です";
    }
    return nullptr;
}

const char* RuleText(FormatRule rule) {
    // Unlike RuleWords this never gives null, so its result can be added to a string directly.
    const char* words = RuleWords(rule);
    return words != nullptr ? words : RuleWords(FormatRule::None);
}

// 4294967295 as "4,294,967,295".
std::string DigitsInGroups(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is still to come, except at the very
        // front. "1234567" gets one with 6 digits left and one with 3 left, giving "1,234,567";
        // "123456" gets only the one in its middle.
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

std::string LimitWords(LimitKind limit, const MergeProblem& problem) {
    // The byte limit is taken from the problem, while the other limits are constants. The words
    // for trains need LimitDirection as well, so whoever fills in such a problem has to set both
    // fields.
    switch (limit) {
    case LimitKind::Stations:
        return "駅の数が上限の " + std::to_string(MaxStations) +
               " を超えます（すべてのファイルの合計）";
    case LimitKind::LineTypes:
        return "線種の数が上限の " + std::to_string(MaxLineTypes) + " を超えます";
    case LimitKind::Trains:
        return std::string(DirectionName(problem.LimitDirection)) + "列車の数が上限の " +
               std::to_string(MaxTrainsPerDirection) + " を超えます";
    case LimitKind::TimeColumns:
        return "時刻の欄が上限の " + std::to_string(MaxTimeColumns) +
               " 列を超えます（前のファイルの駅の数を含みます）";
    case LimitKind::TotalInputBytes:
        return "ファイルの大きさが上限の " + DigitsInGroups(problem.LimitBytes) +
               " バイトを超えます（すべてのファイルの合計）";
    case LimitKind::None:
        return "容量を超えます";
    }
    return {};
}

std::string LimitText(const MergeProblem& problem) {
    // An empty result means a value without words of its own, which is then told in the general
    // words for None.
    std::string words = LimitWords(problem.Limit, problem);
    return words.empty() ? LimitWords(LimitKind::None, problem) : words;
}

// Which one of what a limit counts the offending line would have added, and what is counted:
// the line that passes a limit always holds the one past it.
std::string CountedText(const MergeProblem& problem) {
    // Each text starts with its own line break, so the caller can append it whether or not there
    // is one. The number is the limit plus one, since reading stops at the first item too many.
    // Limits on time columns and on bytes add nothing here.
    if (problem.Limit == LimitKind::Stations) {
        return "\nこの行の駅は、すべてのファイルを合わせて " + std::to_string(MaxStations + 1) +
               " 番目の駅です";
    }
    if (problem.Limit == LimitKind::Trains) {
        return "\nこの行の列車は、すべてのファイルを合わせて " +
               std::to_string(MaxTrainsPerDirection + 1) + " 本目の" +
               DirectionName(problem.LimitDirection) + "列車です";
    }
    if (problem.Limit == LimitKind::LineTypes) {
        return "\nこの行の線種は " + std::to_string(MaxLineTypes + 1) +
               " 番目です（線種は上り側ファイルのものだけを数えます）";
    }
    return {};
}

std::string RefusalWords(OutputRefusal refusal, const MergeProblem& problem) {
    switch (refusal) {
    case OutputRefusal::ReadOnly:
        return "読み取り専用のファイルです（上書きしません）";
    case OutputRefusal::NotAFile:
        return "通常のファイルではありません（装置やパイプなどは上書きしません）";
    case OutputRefusal::UntrustedLink:
        return "ほかのユーザーのシンボリックリンクはたどりません：" + ShownPath(problem.Link);
    case OutputRefusal::SameAsOutput:
        return "併合ファイルと同じファイルです（別の名前を指定してください）";
    // For a refused output or a report, RenderMessage words this case itself before it asks for a
    // reason. Elsewhere it falls back on the system error, as None does.
    case OutputRefusal::SameAsInput:
    case OutputRefusal::None:
        return ReasonText(problem.SystemError);
    }
    return {};
}

std::string OutputReason(const MergeProblem& problem) {
    // The system error stands in for a refusal that has no words, so the line after "理由：" is not
    // left blank.
    std::string words = RefusalWords(problem.Refusal, problem);
    return words.empty() ? ReasonText(problem.SystemError) : words;
}

std::string SideText(const MergeProblem& problem) {
    return SideName(problem.Where.FileSide());
}

// What the user can do about an output that is one of the inputs: the command line names another
// output; a window, which names the output after the up-side file, picks other files.
std::string SameAsInputAdvice(const MergeProblem& problem, Audience audience) {
    if (audience == Audience::CommandLine) {
        return "（別の名前の出力ファイルを指定してください）";
    }
    const std::string rule = "\n書き出し先の名前は上り側ファイルの名前から決まります。";
    // Only the up-side file decides the output's name. When the clash is with that file another
    // one must be chosen; when it is with a down-side file, changing either side helps.
    return rule + (problem.Where.FileSide() == Side::Up
                       ? "別の上り側ファイルを選んでください"
                       : "下り側には別のファイルを選ぶか、上り側ファイルを選び直してください");
}

const char* SharedFaultWords(SharedStationFault fault) {
    switch (fault) {
    case SharedStationFault::NoStationBefore:
        return "前のファイルに駅がないので、最初の駅を共有できません";
    case SharedStationFault::OtherName:
        return "最初の駅が前のファイルの最後の駅と違います";
    case SharedStationFault::NoStation:
        return "駅がないので、前のファイルと駅を共有できません";
    case SharedStationFault::None:
        return "駅を共有できません";
    }
    return nullptr;
}

const char* SharedFaultText(SharedStationFault fault) {
    // As RuleText does for rules, this turns null into the general words, so callers can build a
    // string from the result.
    const char* words = SharedFaultWords(fault);
    return words != nullptr ? words : SharedFaultWords(SharedStationFault::None);
}

std::string TimesPastText(const MergeProblem& problem) {
    // A file without stations gets its own wording, since "after its 0 stations" would tell the
    // user nothing.
    std::string text = problem.FileStations == 0
                           ? std::string("駅のないファイルに時刻があります")
                           : "このファイルの駅の数（" + std::to_string(problem.FileStations) +
                                 "）より後の欄に時刻があります";
    text += "\n列車番号：" +
            (problem.TrainNumber.empty() ? std::string("（空）") : ShownText(problem.TrainNumber)) +
            "\n駅より後の時刻：列車 " + std::to_string(problem.RecordsPast) + " 本、時刻 " +
            std::to_string(problem.TimesPast) + " 個";
    // Lists where the times past the last station end up, leaving out the counts that are 0. With
    // 3 under later stations and 2 left out, the two parts are joined by one "、"; with all three
    // at 0 the brackets are dropped as well.
    std::string places;
    const auto place = [&places](int count, const char* where) {
        if (count != 0) {
            places +=
                (places.empty() ? "" : "、") + std::string(where) + std::to_string(count) + " 個";
        }
    };
    place(problem.TimesUnderLaterStations, "後のファイルの駅の欄に入るもの ");
    place(problem.TimesAsOnlyTime, "駅のない併合ファイルにただ一つの時刻として書き出すもの ");
    place(problem.TimesLeftOut, "併合ファイルの最後の駅より後のため書き出さないもの ");
    if (!places.empty()) {
        text += "（" + places + "）";
    }
    if (problem.FileReadWhole) {
        text += "\nこのファイルは最後まで読みました";
    }
    return text;
}

} // namespace

const char* DirectionName(Direction direction) {
    return direction == Direction::Down ? "下り" : "上り";
}

std::string RenderPosition(int position) {
    return std::to_string(position) + " 番目";
}

bool IsNote(ProblemKind kind) {
    // Notes are told apart from warnings here. This one concerns a difference that was settled by
    // keeping the earlier file's attributes.
    return kind == ProblemKind::SharedAttributesDiffer;
}

std::string RenderCounts(int stations, int downTrains, int upTrains) {
    return "駅 " + std::to_string(stations) + "、下り列車 " + std::to_string(downTrains) +
           " 本、上り列車 " + std::to_string(upTrains) + " 本";
}

const char* SideName(Side side) {
    switch (side) {
    case Side::Up:
        return "上り側";
    case Side::Down:
        return "下り側";
    case Side::Output:
        // The output shares its words with a value that is no side at all, so the function never
        // gives null.
        break;
    }
    return "出力";
}

std::string ShownPath(const fs::path& path) {
    // The path is taken as UTF-8 whatever the platform's own encoding of paths is. Its bytes are
    // then viewed as char, which the language allows for reading, because ShownText works on char.
    const std::u8string text = path.u8string();
    return ShownText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string RenderJoinReport(Direction direction, const JoinReport& report) {
    std::string text = std::string(DirectionName(direction)) + "列車：同じ列車番号の組を " +
                       std::to_string(report.Joined) + " 組マージしました";
    // The total is built from the same three counts that the brackets list, so the two always
    // agree: 2, 1 and 1 give 4 pairs not joined. Without any refusal the second sentence is left
    // out.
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

std::string RenderWrittenUpToWarning(const MergeProblem& warning, const fs::path& output) {
    // With no output path there is nothing to say, and callers get an empty string.
    if (output.empty()) {
        return {};
    }
    std::string text = ShownPath(output) + " に、";
    if (warning.LineNumber > 0) {
        text += (NamedByPosition(warning) ? InputPhrase(warning.Where, warning.File, true)
                                          : SideText(warning) + "ファイル") +
                "の " + std::to_string(warning.LineNumber) + " 行目の前までを書き出しました";
    } else {
        text += "読めたところまでを書き出しました";
    }
    return text;
}

std::string RenderNotRead(RunFile unread, const fs::path& path, const MergeProblem& warning) {
    // `unread` is the input that was skipped and `warning` the reason; the number of inputs is
    // taken from the warning. By position, the file that stopped the run is named by its number
    // alone, without its path.
    if (NamedByPosition(warning)) {
        return InputPhrase(unread, path, true) + "は読んでいません（" + Position(warning.Where) +
               "のファイルの異常で止めました）";
    }
    // There is one up-side file, but many down-side files may come before the one not read.
    const std::string stopped = warning.Where.FileSide() == Side::Up
                                    ? std::string("上り側ファイル")
                                    : InputPhrase(warning.Where, warning.File, false) + " ";
    return InputPhrase(unread, path, false) + " は読んでいません（" + stopped +
           "の異常で止めました）";
}

std::string SameAsInputBrief(const MergeProblem& refusal) {
    // Meant for a status line, so it leaves out the path and tells the input by its position or
    // its side only.
    return (NamedByPosition(refusal) ? Position(refusal.Where) + "のファイル" : SideText(refusal)) +
           "と同じファイルです";
}

std::string DownSideNotReadBrief() {
    return "下り側は未読";
}

std::string TimesPastBrief() {
    return "駅より後の時刻";
}

std::string RenderMoreWarnings(std::size_t count) {
    return "ほかに " + std::to_string(count) + " 件の警告があります";
}

MergeMessage RenderMessage(const MergeProblem& problem, Audience audience) {
    // Gives a title, one sentence and a detail of several lines. The switch has no default, so a
    // new kind shows up when the code is built with such warnings on; None and values outside the
    // enumeration come out as an empty message.
    switch (problem.What) {
    case ProblemKind::None:
        break;
    case ProblemKind::FormatWarning:
        return {"ファイル異常", SideText(problem) + "ファイルが異常です",
                LineDetail(problem) + "\n理由：" + RuleText(problem.Rule)};
    case ProblemKind::InputUnreadable:
        return {"読み込みエラー", SideText(problem) + "ファイルを読み込めません",
                FileLine(problem) + "\n理由：" + ReasonText(problem.SystemError)};
    case ProblemKind::InputNotCp932: {
        char byteText[8];
        // Two hexadecimal digits after "0x" take five bytes with the closing null, so eight are
        // enough. The byte is widened to unsigned because that is what %X reads.
        std::snprintf(byteText, sizeof byteText, "0x%02X", unsigned{problem.BadByte});
        std::string detail = FileLine(problem) + "\n" + std::to_string(problem.LineNumber) +
                             " 行目に読めないバイト " + byteText + " があります";
        // The advice to save the file again is given only when its bytes look like UTF-8;
        // otherwise the encoding is not guessed at.
        if (problem.LooksLikeUtf8) {
            detail += "\nこのファイルは UTF-8 で保存されているようです。"
                      "Shift_JIS（コードページ 932）で保存し直してください。";
        }
        return {"文字コードエラー",
                SideText(problem) + "ファイルはコードページ 932 のテキストではありません", detail};
    }
    case ProblemKind::CapacityPassed:
        // The total is passed by a file's bytes, not by one of its lines.
        return {"容量超過", SideText(problem) + "ファイルを併合できません：" + LimitText(problem),
                problem.Limit == LimitKind::TotalInputBytes
                    ? PlacedFileLine(problem)
                    : LineDetail(problem) + CountedText(problem)};
    case ProblemKind::PipeNamedTwice:
        return {"読み込みエラー", "同じパイプが二度指定されています",
                PlacedFileLine(problem) + "\n理由：" + std::to_string(problem.EarlierInput + 1) +
                    " 番目のファイルと同じパイプです（パイプの中身は一度しか読めません）"};
    case ProblemKind::OutputRefused:
        // Refused before anything was read: nothing was written, nor tried.
        if (problem.Refusal == OutputRefusal::SameAsInput) {
            // Returning here keeps this case away from OutputReason, which would word it by a
            // system error. `audience` matters in this case alone.
            return {"書き出し中止", "出力ファイルが" + SideText(problem) + "ファイルと同じです",
                    FileLine(problem) + "\n理由：入力ファイルは上書きしません" +
                        SameAsInputAdvice(problem, audience)};
        }
        return {"書き出し中止", "併合ファイルを書き込めません",
                FileLine(problem) + "\n理由：" + OutputReason(problem)};
    case ProblemKind::OutputUnwritable:
        return {"書き込みエラー", "併合ファイルを書き込めません",
                FileLine(problem) + "\n理由：" + OutputReason(problem)};
    case ProblemKind::OutOfMemory:
        // The title and text are constants, so only the line naming the file is built here, and
        // only when a file was being worked on.
        return {std::string(OutOfMemoryTitle), std::string(OutOfMemoryText),
                problem.File.empty() ? std::string() : FileLine(problem)};
    case ProblemKind::SharedStationRefused: {
        // A refusal can come without a line to point at, for example when the file has no station;
        // then only the file is named.
        std::string detail = problem.LineNumber > 0 ? LineDetail(problem) : FileLine(problem);
        // Only for differing names are there two stations to set side by side, the one stored and
        // the one read.
        if (problem.SharedFault == SharedStationFault::OtherName) {
            detail += "\n前のファイルの最後の駅：" + ShownText(problem.StoredStation) +
                      "\nこのファイルの最初の駅：" + ShownText(problem.FileStation);
        }
        // A format error before the first station also ends in a sharing refusal, so the rule that
        // was broken is added as the underlying cause.
        if (problem.Rule != FormatRule::None) {
            detail += "\n原因：駅の前のこの行が形式に合わないため、読むのをやめました（" +
                      std::string(RuleText(problem.Rule)) + "）";
        }
        return {"駅の共有エラー",
                SideText(problem) + "ファイルを併合できません：" +
                    SharedFaultText(problem.SharedFault),
                detail};
    }
    case ProblemKind::SharedAttributesDiffer:
        return {"駅の共有",
                "共有した駅「" + ShownText(problem.StoredStation) + "」の属性が違います",
                LineDetail(problem) + "\n前のファイルの属性：" +
                    ShownText(problem.StoredAttributes) + "\nこのファイルの属性：" +
                    ShownText(problem.FileAttributes) + "\n前のファイルの属性を使いました"};
    case ProblemKind::TimesPastStations:
        return {"ファイル異常", SideText(problem) + "ファイルが異常です",
                LineDetail(problem) + "\n理由：" + TimesPastText(problem)};
    case ProblemKind::StdoutUnwritable:
        // Standard output has no path, so the detail goes straight to the reason.
        return {"書き込みエラー", "標準出力に書き込めません",
                "理由：" + ReasonText(problem.SystemError)};
    case ProblemKind::ReportUnwritable:
        // A report may clash with an input or with the merged file. Each has its own sentence, and
        // the clash with the merged file gets its reason from RefusalWords.
        if (problem.Refusal == OutputRefusal::SameAsInput) {
            return {"書き込みエラー",
                    "レポートファイルが" + SideText(problem) + "ファイルと同じです",
                    FileLine(problem) +
                        "\n理由：入力ファイルは上書きしません（別の名前のレポートファイルを指定し"
                        "てください）"};
        }
        return {"書き込みエラー",
                problem.Refusal == OutputRefusal::SameAsOutput
                    ? std::string("レポートファイルが併合ファイルと同じです")
                    : std::string("レポートを書き込めません"),
                FileLine(problem) + "\n理由：" + OutputReason(problem)};
    }
    return {};
}

std::string RenderJoinFailure(const FollowedPair& pair) {
    // An empty value is shown as "（空）", so that a pair such as an empty field and "A" reads "（（空）
    // と A）" and not as a gap.
    const auto shown = [](const std::string& value) {
        return value.empty() ? std::string("（空）") : ShownText(value);
    };
    const std::string both =
        "（" + shown(pair.EarlierValue) + " と " + shown(pair.LaterValue) + "）";
    // HeadField counts from 1 and is printed as it stands. Failure None gives an empty text, which
    // RenderNotJoined then appends without effect.
    switch (pair.Failure) {
    case JoinFailure::HeadFields:
        return "先頭の " + std::to_string(pair.HeadField) + " 番目の欄が違います" + both;
    case JoinFailure::Remarks:
        return "備考が違います" + both;
    case JoinFailure::Times:
        return "駅「" + ShownText(pair.Station) + "」に両方の時刻があります" + both;
    case JoinFailure::None:
        break;
    }
    return {};
}

std::string RenderNotJoined(const FollowedPair& pair) {
    // The number shown is the later train's; the positions say which two files the pair lies in.
    return std::string(DirectionName(pair.Dir)) + "列車 " + ShownText(pair.Later.Number) + "（" +
           std::to_string(pair.Earlier.Position) + " 番目と " +
           std::to_string(pair.Later.Position) + " 番目のファイル）：マージできませんでした。" +
           RenderJoinFailure(pair);
}

std::string RenderMoreNotJoined(std::size_t more) {
    return "ほかに " + std::to_string(more) +
           " 組、マージできなかった組があります（--report で書き出すレポートにすべて載ります）";
}

namespace {

// The few words of a status line for the system errors that have short ones, after an input's
// side and for the output; the rest are told by the kind of problem alone.
constexpr ReasonEntry InputReasonBriefs[] = {
    {std::errc::no_such_file_or_directory, "ファイルがありません"},
    {std::errc::is_a_directory, "はフォルダーです"},
};
// These stand alone on the status line, whereas the input ones continue a sentence that begins
// with the side. ForEveryProblem walks both tables, so an entry added to either is rendered there
// too.
constexpr ReasonEntry OutputReasonBriefs[] = {
    {std::errc::no_space_on_device, "ディスクの空き容量が足りません"},
    {std::errc::permission_denied, "アクセスが拒否されました"},
    {std::errc::operation_not_permitted, "アクセスが拒否されました"},
    {std::errc::read_only_file_system, "読み取り専用の場所です"},
    {std::errc::is_a_directory, "書き出し先がフォルダーです"},
};

// The table's length is deduced from the array, so tables of different sizes can be passed as they
// are. `otherwise` is what the caller wants said when no entry matches.
template <std::size_t N>
std::string ReasonBrief(const ReasonEntry (&briefs)[N], const std::error_code& error,
                        const char* otherwise) {
    for (const ReasonEntry& reason : briefs) {
        if (error == reason.Code) {
            return reason.Text;
        }
    }
    return otherwise;
}

// Switches without a default, as the full words' are.
std::string LimitBrief(LimitKind limit, const MergeProblem& problem) {
    switch (limit) {
    case LimitKind::Stations:
        return "駅が合計で " + std::to_string(MaxStations) + " を超えます";
    case LimitKind::LineTypes:
        return "線種が " + std::to_string(MaxLineTypes) + " を超えます";
    case LimitKind::Trains:
        return std::string(DirectionName(problem.LimitDirection)) + "列車が " +
               std::to_string(MaxTrainsPerDirection) + " 本を超えます";
    case LimitKind::TimeColumns:
        return "時刻の欄が " + std::to_string(MaxTimeColumns) + " 列を超えます";
    case LimitKind::TotalInputBytes:
        return "ファイルが大きすぎます";
    case LimitKind::None:
        return "容量を超えます";
    }
    // A value outside the enumeration is asked for again as None, which has words, so this goes
    // one level deep and ends.
    return LimitBrief(LimitKind::None, problem);
}

std::string RefusalBrief(OutputRefusal refusal, const MergeProblem& problem) {
    switch (refusal) {
    case OutputRefusal::ReadOnly:
        return "書き出し先が読み取り専用です";
    case OutputRefusal::NotAFile:
        return "書き出し先はファイル以外です";
    case OutputRefusal::UntrustedLink:
        return "他人のリンクはたどりません";
    case OutputRefusal::SameAsInput:
        // The only refusal here that concerns an input, so its words depend on the input's side or
        // position; the others are fixed phrases.
        return SameAsInputBrief(problem);
    case OutputRefusal::SameAsOutput:
        return "併合ファイルと同じファイルです";
    case OutputRefusal::None:
        break;
    }
    // Reached for None, where the error itself is the cause, and for values outside the
    // enumeration.
    return ReasonBrief(OutputReasonBriefs, problem.SystemError, "書き出し先を確かめられません");
}

} // namespace

std::string RenderBrief(const MergeProblem& problem) {
    // One short phrase for a status line, without paths or line numbers. It takes the same kinds
    // as RenderMessage, and None gives an empty text in both.
    switch (problem.What) {
    case ProblemKind::None:
        break;
    case ProblemKind::FormatWarning:
        return SideText(problem) + "ファイルが異常です";
    case ProblemKind::InputUnreadable:
        // The side comes first and the entry completes it: "上り側" with "はフォルダーです" reads as one
        // sentence, which is why those entries begin as they do.
        return SideText(problem) +
               ReasonBrief(InputReasonBriefs, problem.SystemError, "ファイルを読み込めません");
    case ProblemKind::InputNotCp932:
        return SideText(problem) +
               (problem.LooksLikeUtf8 ? "は UTF-8 のようです" : "の文字コードが違います");
    case ProblemKind::PipeNamedTwice:
        return "パイプが二度指定されています";
    case ProblemKind::CapacityPassed:
        return LimitBrief(problem.Limit, problem);
    case ProblemKind::OutputRefused:
        return RefusalBrief(problem.Refusal, problem);
    case ProblemKind::OutputUnwritable:
        return ReasonBrief(OutputReasonBriefs, problem.SystemError, "併合ファイルを書き込めません");
    case ProblemKind::OutOfMemory:
        return std::string(OutOfMemoryText);
    case ProblemKind::StdoutUnwritable:
        return "標準出力に書き込めません";
    case ProblemKind::SharedStationRefused:
        return SideText(problem) + "の駅を共有できません";
    case ProblemKind::SharedAttributesDiffer:
        return "共有した駅の属性が違います";
    case ProblemKind::TimesPastStations:
        return SideText(problem) + "に" + TimesPastBrief();
    case ProblemKind::ReportUnwritable:
        return "レポートを書き込めません";
    }
    return {};
}

namespace {

// Calls `each` with every value of `Enum` from 0 up to the first that `known` says is none of
// its values (the enumerations number them from 0 without gaps).
template <class Enum, class Known, class Each>
void ForEveryValue(const Known& known, const Each& each) {
    // The count stops at the first value `known` rejects, so a gap in an enumeration would hide
    // every value after it. This is why the word functions give null or an empty text for a value
    // they do not know.
    for (int value = 0; known(static_cast<Enum>(value)); ++value) {
        each(static_cast<Enum>(value));
    }
}

// Every fixed text of the messages of `kind`, rendered from problems that need each of them, to
// `add`. `problem` holds a line that goes on past what is shown, a system error (those of the
// table of reasons are added whole elsewhere) and a file of each side in turn. A switch without a
// default: a kind added to ProblemKind does not build until it is here. False for a value that
// is not a kind.
template <class Add> bool AddEveryText(ProblemKind kind, MergeProblem problem, const Add& add) {
    // `problem` is a copy, so what one kind sets in it does not leak into the next kind's
    // messages.
    problem.What = kind;
    const auto bySide = [&] {
        for (const RunFile file : {RunFile::Input(0), RunFile::Input(1)}) {
            problem.Where = file;
            add(problem);
        }
    };
    switch (kind) {
    case ProblemKind::None:
        // True although nothing is added, because false would end the walk over the kinds in
        // ForEveryProblem.
        return true;
    case ProblemKind::FormatWarning:
        ForEveryValue<FormatRule>([](FormatRule rule) { return RuleWords(rule) != nullptr; },
                                  [&](FormatRule rule) {
                                      problem.Rule = rule;
                                      bySide();
                                  });
        // An empty line.
        problem.Line.clear();
        problem.LineCut = false;
        add(problem);
        return true;
    case ProblemKind::InputUnreadable:
    case ProblemKind::InputNotCp932:
    case ProblemKind::OutOfMemory:
    case ProblemKind::StdoutUnwritable:
    case ProblemKind::PipeNamedTwice:
    case ProblemKind::SharedAttributesDiffer:
        bySide();
        return true;
    case ProblemKind::CapacityPassed:
        ForEveryValue<LimitKind>(
            [&](LimitKind limit) { return !LimitWords(limit, problem).empty(); },
            [&](LimitKind limit) {
                // Only the limit on trains names a direction, but each limit is rendered with
                // both; a repeated text does no harm here.
                for (const Direction direction : {Direction::Down, Direction::Up}) {
                    problem.Limit = limit;
                    problem.LimitDirection = direction;
                    bySide();
                }
            });
        return true;
    case ProblemKind::OutputRefused:
    case ProblemKind::OutputUnwritable:
    case ProblemKind::ReportUnwritable:
        // The walk ends where RefusalWords gives an empty text. For None and SameAsInput it words
        // the system error, which is never empty, so they do not cut the walk short.
        ForEveryValue<OutputRefusal>(
            [&](OutputRefusal refusal) { return !RefusalWords(refusal, problem).empty(); },
            [&](OutputRefusal refusal) {
                problem.Refusal = refusal;
                bySide();
            });
        return true;
    case ProblemKind::SharedStationRefused:
        // With and without the format error that ended the pass before any station.
        for (const FormatRule rule : {FormatRule::None, FormatRule::NotAHeader}) {
            problem.Rule = rule;
            ForEveryValue<SharedStationFault>(
                [](SharedStationFault fault) { return SharedFaultWords(fault) != nullptr; },
                [&](SharedStationFault fault) {
                    problem.SharedFault = fault;
                    bySide();
                });
        }
        return true;
    case ProblemKind::TimesPastStations:
        // Each count is 1, so all three places appear in the list together with the separators
        // between them.
        problem.TimesUnderLaterStations = 1;
        problem.TimesAsOnlyTime = 1;
        problem.TimesLeftOut = 1;
        problem.FileReadWhole = true;
        // A file without stations, and then one with, whose train has a number.
        bySide();
        // The first round ran with no stations and an empty number, which gives the wording for a
        // file without stations and "（空）". These changes bring out the other wording in the second
        // round.
        problem.FileStations = 1;
        problem.TrainNumber.push_back('1');
        bySide();
        return true;
    }
    // Reached only by a number past the last kind, which is how ForEveryProblem knows that it has
    // seen them all.
    return false;
}

} // namespace

void ForEveryProblem(const std::function<void(const MergeProblem&)>& each) {
    MergeProblem problem;
    // One character with the cut mark makes ShownLine give "x…", so the mark is among the texts.
    problem.Line.push_back('x');
    problem.LineCut = true;
    // A system error without words of its own, then each that a status line words alike.
    std::vector<std::error_code> errors{std::make_error_code(std::errc::io_error)};
    for (const ReasonEntry& reason : InputReasonBriefs) {
        errors.push_back(std::make_error_code(reason.Code));
    }
    for (const ReasonEntry& reason : OutputReasonBriefs) {
        errors.push_back(std::make_error_code(reason.Code));
    }
    // Goes through all kinds once for each error and each guess about UTF-8: one plain error, two
    // from the input table and five from the output table make 8, times 2 gives 16 rounds.
    for (const bool looksLikeUtf8 : {false, true}) {
        problem.LooksLikeUtf8 = looksLikeUtf8;
        for (const std::error_code& error : errors) {
            problem.SystemError = error;
            // The work is done in the condition: each call renders one kind, and the first false
            // ends the loop, so the body stays empty.
            for (int kind = 0; AddEveryText(static_cast<ProblemKind>(kind), problem, each);
                 ++kind) {
            }
        }
    }
}

std::string EveryMessageText() {
    std::string texts;
    const auto add = [&texts](const MergeProblem& problem) {
        // Both audiences are rendered because the advice for an output that is also an input
        // differs between the command line and a window.
        for (const Audience audience : {Audience::CommandLine, Audience::Window}) {
            const MergeMessage message = RenderMessage(problem, audience);
            texts += message.Title + message.Text + message.Detail;
        }
        texts += RenderBrief(problem);
    };
    ForEveryProblem(add);
    MergeProblem problem;
    problem.Line.push_back('x');
    problem.LineCut = true;
    // The full table is added directly from its entries; rendering every kind of problem with
    // every reason would only repeat the text around them.
    for (const ReasonEntry& reason : Reasons) {
        texts += reason.Text;
    }
    // The words around the system's own text, which names any other error.
    texts += ReasonText(std::make_error_code(std::errc::bad_message));
    // One pair joined and one of each refusal, so the report has its second sentence too.
    const JoinReport report{1, 1, 1, 1, {}};
    for (const Direction direction : {Direction::Down, Direction::Up}) {
        texts += RenderJoinReport(direction, report);
    }
    texts += RenderCounts(1, 1, 1);
    // Up to two inputs each is named by its side; in a run of more, by its position too.
    problem.What = ProblemKind::FormatWarning;
    // Two inputs and three lie on either side of the limit in NamedByPosition, so both ways of
    // naming a file are rendered.
    for (const int inputs : {2, 3}) {
        problem.InputCount = inputs;
        for (const RunFile file : {RunFile::Input(0), RunFile::Input(1)}) {
            problem.Where = file;
            add(problem);
            for (const long line : {0L, 1L}) {
                problem.LineNumber = line;
                texts += RenderWrittenUpToWarning(problem, "x");
            }
            texts += RenderNotRead(RunFile::Input(2), "x", problem) + SameAsInputBrief(problem);
        }
    }
    texts += DownSideNotReadBrief() + TimesPastBrief() + RenderMoreWarnings(1);
    FollowedPair pair;
    // None is included although it has no reason of its own; the sentence around it is still
    // rendered.
    for (const JoinFailure failure :
         {JoinFailure::HeadFields, JoinFailure::Remarks, JoinFailure::Times, JoinFailure::None}) {
        pair.Failure = failure;
        texts += RenderNotJoined(pair);
    }
    texts += RenderMoreNotJoined(1);
    return texts;
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for well-formed text: a character of one to three bytes becomes one unit, and one of
    // four bytes becomes two.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextUtf8(text, i);
        // Characters past 0xFFFF need a surrogate pair. For 0x1F600 the rest is 0xF600: its upper
        // bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00. The UTF-16 form of
        // ShownText reverses this step.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace jvtmerge
