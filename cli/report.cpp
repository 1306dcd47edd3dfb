// The command line's report of a run: the form chosen by the extension, the page's tables around
// the picture, and the writing of either form into the report's file.
#include "report.h"

#include "report_diagram.h"
#include "report_text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace jvtmerge {

namespace {

// The page's own words; the run's messages are the engine's.
constexpr std::string_view PageTitle = "併合レポート";
// The class names here are a contract with the writers below, which pass them as plain strings:
// "n" for right-aligned numbers, "w" for cells that may wrap (other cells are nowrap), "warn" and
// "ok" for colour. "detail" and "lines" need pre-wrap, or the line ends kept by Element would
// collapse in the browser.
constexpr std::string_view PageStyle =
    "body{font-family:'Noto Sans CJK JP','Hiragino Sans','Yu Gothic',Meiryo,sans-serif;"
    "margin:1.5em;color:#222;line-height:1.5}"
    "h1{font-size:1.5em;margin:0 0 .5em}h2{font-size:1.2em;margin:1.6em 0 .5em;"
    "border-bottom:2px solid #0072b2}h3{font-size:1em;margin:1.2em 0 .3em}"
    "table{border-collapse:collapse;margin:.3em 0 1em}"
    "th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top;"
    "white-space:nowrap}td.w{white-space:normal;min-width:12em}"
    "thead th,tbody th{background:#eef3f8}td.n{text-align:right}"
    ".warn{color:#b34700;font-weight:bold}.ok{color:#006644}"
    "td .detail{white-space:pre-wrap;margin:.2em 0 0;font-size:.9em}td.lines{white-space:pre-wrap}"
    ".diagram{overflow:auto;max-height:90vh;border:1px solid #bbb}"
    "@media print{body{margin:0;font-size:9pt}.diagram{overflow:visible;max-height:none;"
    "border:0}section.picture{break-before:page}thead{display:table-header-group}"
    "tr{break-inside:avoid}}";
constexpr std::string_view RunHeading = "実行";
constexpr std::string_view InputsHeading = "入力ファイル";
constexpr std::string_view JunctionsHeading = "ファイルのつなぎ目";
constexpr std::string_view EventsHeading = "警告と注意";
constexpr std::string_view PictureHeading = "列車ダイヤ";

// Names a train by its file's position and its line there, so rows with the same train number in
// two files can still be told apart.
std::string TrainPlace(const TrainAt& train) {
    return RenderPosition(train.Position) + "のファイルの " + std::to_string(train.Line) + " 行目";
}

// What became of the merged file.
std::string OutcomeWords(const ReportRun& run, const MergeResult& result) {
    const std::string counts =
        RenderCounts(result.StationCount, result.DownTrainCount, result.UpTrainCount);
    // Tested before run.Check, so that a check that ended in failure reports the failure and not a
    // successful reading. The counts appear only in the two later answers.
    if (result.Outcome == MergeOutcome::NotWritten) {
        return "書き出していません（下の理由のため）";
    }
    if (run.Check) {
        return "読んで確かめました。--check のため何も書き出していません（" + counts + "）";
    }
    return "書き出しました（" + counts + "）";
}

// Builds one cell from clauses: first how the reading ended, then up to two additions. Each
// addition brings its own leading "。", so the text needs no trimming when neither applies.
std::string InputState(const InputFacts& input) {
    std::string state;
    switch (input.State) {
    case InputReadState::Whole:
        state = "最後まで読みました";
        break;
    case InputReadState::CutByFormat:
        state = std::to_string(input.FormatWarning.LineNumber) +
                " 行目の形式の異常で、その前までを読みました";
        break;
    case InputReadState::Failed:
        state = "読めませんでした（実行の理由を見てください）";
        break;
    case InputReadState::NotRead:
        // Positions count from 1, so a StoppedBy of 0 means that no file can be named as the one
        // that stopped the reading.
        state = input.StoppedBy > 0 ? "読んでいません（" + RenderPosition(input.StoppedBy) +
                                          "のファイルで止めました）"
                                    : std::string("読んでいません");
        break;
    }
    if (input.HasTimesPast) {
        state += "。駅より後の欄に時刻があります（" + std::to_string(input.TimesPast.LineNumber) +
                 " 行目から）";
    }
    if (input.SharesStation) {
        state += "。最初の駅「" + input.SharedStation + "」を前のファイルと共有しました";
        // Nested on purpose: differing attributes are mentioned only for a station that was
        // actually shared.
        if (input.SharedAttributesDiffer) {
            state += "（属性が違うため、前のファイルの属性を使いました）";
        }
    }
    return state;
}

// A page put together piece by piece, every text of a file escaped.
class PageWriter {
public:
    std::string Out;

    // Appends without escaping, so it is for fixed markup only. Names, paths and messages go
    // through Text or Element, where a "<" in a station name cannot open a tag.
    void Raw(std::string_view markup) { Out += markup; }
    void Text(std::string_view text) { AppendMarkupText(Out, text); }
    // An element with its text; of class "detail" or "lines", its text keeps its line ends.
    void Element(std::string_view tag, std::string_view text, std::string_view cls = {}) {
        Out += '<';
        Out += tag;
        if (!cls.empty()) {
            Out += " class=\"";
            Out += cls;
            Out += '"';
        }
        Out += '>';
        if (cls == "detail" || cls == "lines") {
            AppendMarkupLines(Out, text);
        } else {
            Text(text);
        }
        Out += "</";
        Out += tag;
        Out += '>';
    }
    void Number(long value) { Element("td", std::to_string(value), "n"); }
    // Leaves the tbody open. The caller writes the rows, as many cells in each as there are
    // columns here, and then closes both tbody and table.
    void Head(std::initializer_list<std::string_view> columns) {
        Raw("<thead><tr>");
        for (const std::string_view column : columns) {
            Element("th", column);
        }
        Raw("</tr></thead><tbody>");
    }
    // A row of the run's table: its name, then its text.
    void Fact(std::string_view name, std::string_view text, std::string_view cls = {}) {
        Raw("<tr>");
        Element("th", name);
        Element("td", text, cls);
        Raw("</tr>");
    }
    // Writes into a cell that the caller has already opened, because the message is up to two
    // elements and not a single text. The detail element is left out when there is no detail.
    void Message(const MergeProblem& problem) {
        const MergeMessage message = RenderMessage(problem);
        Element("strong", message.Text);
        if (!message.Detail.empty()) {
            Element("div", message.Detail, "detail");
        }
    }
};

void WriteRunTable(PageWriter& page, const ReportRun& run, const MergeResult& result) {
    page.Element("h2", RunHeading);
    page.Raw("<table><tbody>");
    page.Fact("プログラム", "jvtmerge-cli " + run.Version);
    // Turns "2026-12-20T10:00:00Z" into "2026-12-20 10:00:00 UTC": the T becomes a space and the
    // last character, the Z, is cut off. This relies on the exact shape RenderUtcTime returns,
    // which is never empty.
    std::string when = RenderUtcTime(run.Time);
    std::replace(when.begin(), when.end(), 'T', ' ');
    page.Fact("実行日時", when.substr(0, when.size() - 1) + " UTC");
    const std::string options = RenderOptions(run);
    page.Fact("オプション", options.empty() ? "なし" : options);
    page.Fact("出力ファイル", ShownPath(run.Output));
    page.Fact("併合ファイル", OutcomeWords(run, result),
              result.Outcome == MergeOutcome::NotWritten ? "w warn" : "w");
    page.Fact("終了コード", std::to_string(static_cast<int>(ExitStatusFor(result.Outcome))));
    // The reason's row is written by hand, since Fact would escape the elements that Message
    // produces.
    if (result.Outcome == MergeOutcome::NotWritten) {
        page.Raw("<tr><th>理由</th><td class=\"w\">");
        page.Message(result.Problem);
        page.Raw("</td></tr>");
    }
    // A run with --check still gets this row as long as its outcome is not NotWritten. The "\n"
    // between the two directions shows as a line break only because of the class "lines".
    if (run.Arrange.MergeTrains && result.Outcome != MergeOutcome::NotWritten) {
        page.Fact("列車のマージ",
                  RenderJoinReport(Direction::Down, result.Arrangement.Down) + "\n" +
                      RenderJoinReport(Direction::Up, result.Arrangement.Up),
                  "lines");
    }
    page.Raw("</tbody></table>");
}

// Gives every input a row, including those that failed or were never read, so the table also shows
// where a run stopped. A new column needs both a heading in Head and a cell at the same place in
// the loop.
void WriteInputsTable(PageWriter& page, const RunFacts& facts) {
    page.Element("h2", InputsHeading);
    page.Raw("<table>");
    page.Head({"番号", "ファイル", "側", "駅", "最初の駅", "最後の駅", "併合ファイルの列",
               "下り列車", "上り列車", "線種", "状態"});
    for (const InputFacts& input : facts.Inputs) {
        page.Raw("<tr>");
        page.Number(input.Position);
        page.Element("td", ShownPath(input.Path));
        page.Element("td", SideName(input.FileSide));
        page.Number(input.StationCount);
        page.Element("td", input.FirstStation);
        page.Element("td", input.LastStation);
        // Columns count from 1, and a FirstColumn of 0 means the file has none in the merged
        // timetable. A file with columns 12 to 30 shows "12–30".
        page.Element("td", input.FirstColumn == 0 ? std::string("なし")
                                                  : std::to_string(input.FirstColumn) + "–" +
                                                        std::to_string(input.LastColumn));
        page.Number(input.DownTrains);
        page.Number(input.UpTrains);
        // With no line types the cell is a bare "0", as there was nothing to use or skip. Five of
        // them show as "5（使いました）" when taken and as "5（読み飛ばしました）" when not.
        page.Element("td", std::to_string(input.LineTypes) + (input.LineTypes == 0 ? ""
                                                              : input.LineTypesTaken
                                                                  ? "（使いました）"
                                                                  : "（読み飛ばしました）"));
        // An input that was not read is left uncoloured. Only a failed reading, one cut short, or
        // times past the stations give the cell the warning colour; differing attributes of a
        // shared station do not.
        const bool troubled = input.State == InputReadState::Failed ||
                              input.State == InputReadState::CutByFormat || input.HasTimesPast;
        page.Element("td", InputState(input), troubled ? "w warn" : "w");
        page.Raw("</tr>");
    }
    page.Raw("</tbody></table>");
}

// Writes one junction in up to three parts: its stations, the pairs followed across it, and the
// trains left without a partner. Two early returns drop the parts that have nothing to say.
void WriteJunction(PageWriter& page, const ReportRun& run, const JunctionFacts& junction) {
    page.Element("h3", RenderPosition(junction.After) + "と " + RenderPosition(junction.After + 1) +
                           "のファイルのつなぎ目");
    std::string stations = junction.Shared
                               ? "共有した駅「" + junction.EarlierStation + "」"
                               : "前のファイルの最後の駅「" + junction.EarlierStation +
                                     "」、後のファイルの最初の駅「" + junction.LaterStation + "」";
    if (junction.SameNameHint) {
        stations += "。同じ名前の駅です（--shared-station を付けると一つの駅にまとめます）";
    }
    page.Element("p", stations);
    // Without either option no trains were followed, so empty lists mean nothing here. Returning
    // now keeps the page from claiming below that no trains connect.
    if (!run.Arrange.SameTrainNumber && !run.Arrange.MergeTrains) {
        page.Element("p", "列車はたどっていません（--same-train-number か --merge-trains で、"
                          "つなぎ目を通る列車をたどります）");
        return;
    }
    if (junction.Pairs.empty()) {
        page.Element("p", "同じ列車番号でつながった列車はありません");
    } else {
        page.Raw("<table>");
        page.Head({"方向", "列車番号", "前のファイル", "後のファイル", "結果", "理由", "注記"});
        for (const FollowedPair& pair : junction.Pairs) {
            page.Raw("<tr>");
            page.Element("td", DirectionName(pair.Dir));
            page.Element("td", pair.Later.Number);
            page.Element("td", TrainPlace(pair.Earlier));
            page.Element("td", TrainPlace(pair.Later));
            // Three results are told apart by two fields: joined, not joined for a stated reason,
            // and not joined without a failure, which means the trains were only placed side by
            // side. WriteWarnings in the diagram picks out the middle case by the same test.
            if (pair.Joined) {
                page.Element("td", "マージしました", "ok");
            } else if (pair.Failure != JoinFailure::None) {
                page.Element("td", "マージできませんでした", "warn");
            } else {
                page.Element("td", "隣に並べました");
            }
            page.Element("td", RenderJoinFailure(pair), "w");
            // Independent of the result, so a pair that was joined can carry this note too. The
            // cell is written even when empty, to keep the row at seven columns.
            page.Element("td", pair.RunsBackwards ? "つなぎ目で時刻が逆に進みます" : "",
                         pair.RunsBackwards ? "w warn" : "w");
            page.Raw("</tr>");
        }
        page.Raw("</tbody></table>");
    }
    if (junction.Unpaired.empty() && junction.NoContinuation.empty()) {
        return;
    }
    page.Raw("<table>");
    page.Head({"方向", "列車番号", "ファイル", "つなぎ目で"});
    // Both lists share one table and one row format; `what` is the only cell that tells them
    // apart, and it is the same for a whole list.
    const auto rows = [&](const std::vector<std::pair<Direction, TrainAt>>& trains,
                          std::string_view what) {
        for (const auto& [direction, train] : trains) {
            page.Raw("<tr>");
            page.Element("td", DirectionName(direction));
            page.Element("td", train.Number);
            page.Element("td", TrainPlace(train));
            page.Element("td", what);
            page.Raw("</tr>");
        }
    };
    rows(junction.NoContinuation, "前のファイルから先へ続きません");
    rows(junction.Unpaired, "前のファイルに相手がありません");
    page.Raw("</tbody></table>");
}

void WriteEventsTable(PageWriter& page, const RunFacts& facts) {
    page.Element("h2", EventsHeading);
    if (facts.Events.empty()) {
        page.Element("p", "警告も注意もありません");
        return;
    }
    page.Raw("<table>");
    page.Head({"番号", "種類", "内容"});
    // Notes and warnings share one numbering, which starts at 1 because the counter is raised
    // before it is written.
    int number = 0;
    for (const MergeProblem& event : facts.Events) {
        const bool note = IsNote(event.What);
        page.Raw("<tr>");
        page.Number(++number);
        page.Element("td", note ? "注意" : "警告", note ? "" : "warn");
        page.Raw("<td class=\"w\">");
        page.Message(event);
        page.Raw("</td></tr>");
    }
    page.Raw("</tbody></table>");
}

} // namespace

// Only the last extension counts: "run.svg.json" is Json. A file named just ".html" has no
// extension for std::filesystem and gives false. `form` is left untouched on false, so the caller
// must not read it then.
bool ReportFormOf(const std::filesystem::path& path, ReportForm& form) {
    const std::u8string extension = path.extension().u8string();
    std::string lower;
    for (const char8_t c : extension) {
        // Lowercased byte by byte, so ".HTML" matches ".html". The cast to unsigned char keeps the
        // argument in the range that tolower accepts.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == ".html" || lower == ".htm") {
        form = ReportForm::Page;
    } else if (lower == ".json") {
        form = ReportForm::Json;
    } else if (lower == ".svg") {
        form = ReportForm::Picture;
    } else {
        return false;
    }
    return true;
}

// The order is fixed by the calls below, not by how the user typed the options. The result is
// empty when none was given, which WriteRunTable shows as "なし".
std::string RenderOptions(const ReportRun& run) {
    std::string options;
    // Puts a space only before an option that follows another: "--check" and then "--sort-by-time"
    // give "--check --sort-by-time", with none at either end.
    const auto add = [&](bool given, std::string_view option) {
        if (given) {
            options += options.empty() ? "" : " ";
            options += option;
        }
    };
    add(run.Check, "--check");
    add(run.SharedStation, "--shared-station");
    add(run.Arrange.SameTrainNumber, "--same-train-number");
    add(run.Arrange.MergeTrains, "--merge-trains");
    add(run.Arrange.SortByTime, "--sort-by-time");
    // The text is built in any case but added only when the option was given, so a default field
    // number never looks like the user's choice.
    add(run.NumberFieldGiven,
        "--train-number-field=" + std::to_string(run.Arrange.TrainNumberField));
    return options;
}

std::string RenderUtcTime(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    // floor rounds towards the past, not towards zero, which keeps the time of day from going
    // negative before 1970: -1 second falls on 1969-12-31 at 23:59:59.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// Ends inside the open diagram div, so the result is not a complete page. WriteReport adds the
// picture and then closes the div, section, body and html; an element opened or closed here needs
// the matching change there.
std::string RenderReportPageStart(const ReportRun& run, const MergeResult& result) {
    PageWriter page;
    page.Raw("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>");
    // The title has only the file's name; the full path stands in the run's table.
    page.Text(std::string(PageTitle) + "：" + ShownPath(run.Output.filename()));
    page.Raw("</title><style>");
    page.Raw(PageStyle);
    page.Raw("</style></head><body><h1>");
    page.Text(PageTitle);
    page.Raw("</h1><section>");
    WriteRunTable(page, run, result);
    page.Raw("</section><section>");
    WriteInputsTable(page, result.Facts);
    page.Raw("</section><section>");
    page.Element("h2", JunctionsHeading);
    // Decided by the junctions gathered, not by the number of inputs; the loop below then writes
    // nothing.
    if (result.Facts.Junctions.empty()) {
        page.Element("p", "つなぎ目はありません（読んだファイルは一つです）");
    }
    for (const JunctionFacts& junction : result.Facts.Junctions) {
        WriteJunction(page, run, junction);
    }
    page.Raw("</section><section>");
    WriteEventsTable(page, result.Facts);
    page.Raw("</section><section class=\"picture\">");
    page.Element("h2", PictureHeading);
    page.Raw("<div class=\"diagram\">");
    // Out is a member of a local object, so a plain return would copy the whole page text; the
    // move hands it over.
    return std::move(page.Out);
}

// Json and Picture are each a single write. Nothing is committed here, so after a failure the sink
// may already hold part of a page, and what becomes of it is up to the caller.
bool WriteReport(ReportForm form, const ReportRun& run, const MergeResult& result, ByteSink& sink,
                 std::error_code& error) {
    switch (form) {
    case ReportForm::Json:
        return sink.Write(RenderReportJson(run, result), error);
    case ReportForm::Picture:
        return sink.Write(RenderDiagramSvg(result.Facts), error);
    case ReportForm::Page:
        // The page is written after the switch in three steps joined by &&: the first write that
        // fails skips the rest, so `error` stays that of the failed step and the picture is not
        // even rendered if the tables could not be written.
        break;
    }
    // The tables and the picture each in one piece, so that the picture is never copied.
    return sink.Write(RenderReportPageStart(run, result), error) &&
           sink.Write(RenderDiagramSvg(result.Facts), error) &&
           sink.Write("</div></section></body></html>\n", error);
}

} // namespace jvtmerge
