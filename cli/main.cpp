// jvtmerge-cli: merges an up-side timetable file and any number of down-side files from the
// command line.
#include "display_width.h"
#include "jvtmerge/emergency.h"
#include "jvtmerge/merge.h"
#include "jvtmerge/output_path.h"
#include "report.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "windows_console.h"
#endif

namespace {

// What the program itself says besides its --help; the merge's messages are the engine's.
// Adding a text: HACKING.md, "A message text".
enum class Said {
    Program, // before each line the program prints
    SeeHelp,
    OutputTwice,
    OutputMissing,
    OutputEmpty,
    NumberFieldTwice,
    NumberFieldMissing,
    NumberFieldWrong,
    UnknownOption,
    CheckWithOutput,
    NoUpSide,
    FileNameEmpty,
    Checked,
    Written,
    CountsEnd,
    ReportTwice,
    ReportMissing,
    ReportEmpty,
    ReportForm,
    ReportFormNone,
    ReportFormEnd,
    SourceDateEpochWrong,
    Sound,
    End, // not a text: how many there are
};

// The words of each, in the order of Said, which the choice of a redirected stream's encoding
// walks whole; a text added to Said does not build until it has its words here.
constexpr std::string_view SaidWords[] = {
    "jvtmerge-cli: ",                                                        // Program
    "\n詳しくは jvtmerge-cli --help を見てください。\n",                     // SeeHelp
    "出力ファイルが二度指定されています",                                    // OutputTwice
    " の後に出力ファイルを指定してください",                                 // OutputMissing
    "出力ファイルの名前が空です",                                            // OutputEmpty
    "列車番号の欄が二度指定されています",                                    // NumberFieldTwice
    "--train-number-field の後に列車番号の欄 (1 から 4) を指定してください", // NumberFieldMissing
    "列車番号の欄は 1 から 4 のどれかです：",                                // NumberFieldWrong
    "不明なオプションです：",                                                // UnknownOption
    "--check は何も書き出さないので、-o とは一緒に使えません",               // CheckWithOutput
    "上り側ファイルを指定してください",                                      // NoUpSide
    "ファイルの名前が空です",                                                // FileNameEmpty
    "読み終えました（",                                                      // Checked
    " を書き出しました（",                                                   // Written
    "）\n",                                                                  // CountsEnd
    "レポートファイルが二度指定されています",                                // ReportTwice
    " の後にレポートファイルを指定してください",                             // ReportMissing
    "レポートファイルの名前が空です",                                        // ReportEmpty
    "レポートファイルの拡張子が違います：",                                  // ReportForm
    "（なし）",                                                              // ReportFormNone
    "（.html、.htm、.json、.svg のどれかにしてください）",                   // ReportFormEnd
    "環境変数 SOURCE_DATE_EPOCH が 1970 年からの秒数ではありません：",       // SourceDateEpochWrong
    "異常はありません（",                                                    // Sound
};
static_assert(std::size(SaidWords) == static_cast<std::size_t>(Said::End),
              "SaidWords holds the words of every text of Said");

constexpr std::string_view Words(Said said) {
    return SaidWords[static_cast<std::size_t>(said)];
}

constexpr std::string_view Program = Words(Said::Program);

struct Arguments {
    std::vector<std::string> Files;
    std::string Output; // empty: not given
    bool Check = false;
    bool Verbose = false;
    bool Help = false;
    bool Version = false;
    bool SharedStation = false;
    jvtmerge::ArrangeOptions Arrange;
    bool HasNumberField = false;
    std::string Report; // empty: not given
};

// What an option does with the arguments: false with `error` set for a usage error.
using ApplyOption = bool (*)(Arguments& arguments, std::string_view value, std::string& error);

enum class OptionGroup { General, Ordering };

// One option of the command line: its names, its value's name if it takes one, what --help says
// of it (lines after the first are indented under it), and what it does.
struct OptionSpec {
    std::string_view Short; // "" for none
    std::string_view Long;
    std::string_view Value; // "" for an option without a value
    std::string_view Help;
    OptionGroup Group;
    ApplyOption Apply;
};

// A file option's name into `into`: once, and not empty (so that an empty `into` means not
// given).
bool TakeFileName(std::string& into, std::string_view value, Said twice, Said empty,
                  std::string& error) {
    if (!into.empty()) {
        error = Words(twice);
        return false;
    }
    if (value.empty()) {
        error = Words(empty);
        return false;
    }
    into = value;
    return true;
}

// Adding an option: HACKING.md, "A command-line option".
constexpr OptionSpec Options[] = {
    {"-o", "--output", "出力ファイル", "併合したファイルの書き出し先", OptionGroup::General,
     [](Arguments& arguments, std::string_view value, std::string& error) {
         return TakeFileName(arguments.Output, value, Said::OutputTwice, Said::OutputEmpty, error);
     }},
    {"", "--report", "レポートファイル",
     "実行のレポートを書き出す\n（.html か .htm はウェブページ、\n"
     ".json は JSON、.svg は列車ダイヤの図だけ）",
     OptionGroup::General,
     [](Arguments& arguments, std::string_view value, std::string& error) {
         return TakeFileName(arguments.Report, value, Said::ReportTwice, Said::ReportEmpty, error);
     }},
    {"", "--check", "",
     "併合と同じように読んで確かめるだけで、\n何も書き出さない\n（--report のレポートは書き出す）",
     OptionGroup::General,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.Check = true;
         return true;
     }},
    {"", "--shared-station", "",
     "後のファイルの最初の駅を、\n前のファイルの最後の駅と同じ駅として\n一つにまとめる",
     OptionGroup::General,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.SharedStation = true;
         return true;
     }},
    {"-v", "--verbose", "", "書き出したファイルの名前と、\n駅と列車の数を表示する",
     OptionGroup::General,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.Verbose = true;
         return true;
     }},
    {"-h", "--help", "", "この説明を表示して終了する", OptionGroup::General,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.Help = true;
         return true;
     }},
    {"", "--version", "", "バージョンを表示して終了する", OptionGroup::General,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.Version = true;
         return true;
     }},
    {"", "--same-train-number", "",
     "同じ列車番号の列車を、\n前のファイルから順にたどって隣に並べる", OptionGroup::Ordering,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.Arrange.SameTrainNumber = true;
         return true;
     }},
    {"", "--merge-trains", "",
     "同じ列車番号の列車を、何も失わなければ\n一本にする（--same-train-number を含む。\n"
     "結果を標準エラー出力へ）",
     OptionGroup::Ordering,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.Arrange.MergeTrains = true;
         return true;
     }},
    {"", "--sort-by-time", "",
     "各方向の列車を、進む向きで最初の時刻の\n順に並べる（一日は 3:00 "
     "から。\n時刻のない列車は最後）",
     OptionGroup::Ordering,
     [](Arguments& arguments, std::string_view, std::string&) {
         arguments.Arrange.SortByTime = true;
         return true;
     }},
    {"", "--train-number-field", "N", "列車番号とする先頭の欄（1 から 4、既定は 1）",
     OptionGroup::Ordering,
     [](Arguments& arguments, std::string_view value, std::string& error) {
         if (arguments.HasNumberField) {
             error = Words(Said::NumberFieldTwice);
             return false;
         }
         if (value.empty()) {
             error = Words(Said::NumberFieldMissing);
             return false;
         }
         if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
             error = std::string(Words(Said::NumberFieldWrong)) + std::string(value);
             return false;
         }
         arguments.Arrange.TrainNumberField = value[0] - '0';
         arguments.HasNumberField = true;
         return true;
     }},
};

constexpr std::string_view UsageLines =
    "使い方：jvtmerge-cli [オプション] 上り側ファイル [下り側ファイル ...]\n"
    "                     [-o 出力ファイル] [--report レポートファイル]\n"
    "        jvtmerge-cli --check [オプション] 上り側ファイル [下り側ファイル ...]\n"
    "                     [--report レポートファイル]\n";

constexpr std::string_view Description =
    "上り側の時刻表ファイル (.jvt) に、下り側のファイルを順に併合します。\n"
    "時刻表ファイルの文字コードは Shift_JIS（コードページ 932）です。\n"
    "後のファイルの駅は前のファイルの駅の後に、\n"
    "列車は各方向で前のファイルの列車の後に続きます。\n"
    "出力ファイルを指定しないときは、上り側ファイルの名前の最初の「.」の前に\n"
    "「_.jvt」を付けた名前で、上り側ファイルと同じフォルダーに書き出します。\n";

constexpr std::string_view ExitStatuses =
    "終了コード：\n"
    "  0  併合した（--check では、異常がなかった）\n"
    "  1  併合したが、入力ファイルの形式に異常があった\n"
    "     （読めたところまでを書き出した）\n"
    "  2  使い方の誤り（何も読み書きしていない）\n"
    "  3  併合できなかった（併合ファイルは書き出していない。\n"
    "     --report のレポートは書き出す）\n"
    "  4  併合したが（ほかのメッセージのとおり）、レポートを書き出せなかった\n";

std::string OptionNames(const OptionSpec& option) {
    std::string names(option.Short.empty() ? "    " : "");
    if (!option.Short.empty()) {
        names.append(option.Short).append(", ");
    }
    names.append(option.Long);
    if (!option.Value.empty()) {
        names.append(" ").append(option.Value);
    }
    return names;
}

// The whole --help, from the table of options.
std::string UsageText() {
    std::size_t column = 0;
    for (const OptionSpec& option : Options) {
        column = std::max(column, jvtmerge::DisplayWidth(OptionNames(option)));
    }
    column += 4; // two before the names, two after the longest
    const auto group = [&](OptionGroup which) {
        std::string text;
        for (const OptionSpec& option : Options) {
            if (option.Group != which) {
                continue;
            }
            std::string line = "  " + OptionNames(option);
            std::string_view help = option.Help;
            while (true) {
                const std::size_t end = help.find('\n');
                line.append(column - jvtmerge::DisplayWidth(line), ' ');
                text += line + std::string(help.substr(0, end)) + "\n";
                if (end == std::string_view::npos) {
                    break;
                }
                help.remove_prefix(end + 1);
                line.clear();
            }
        }
        return text;
    };
    return std::string(UsageLines) + "\n" + std::string(Description) + "\n" +
           group(OptionGroup::General) +
           "\n整列方法（指定しないときは、ファイルの順に各ファイルの列車）：\n" +
           group(OptionGroup::Ordering) + "\n" + std::string(ExitStatuses);
}

// All text is UTF-8; a Windows console is given it in the form it shows, and a redirected
// stream in the run's one encoding. False when not all of it could be written.
bool Print(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
    return jvtmerge::cli::WriteUtf8(stream, text);
#else
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
#endif
}

#ifdef _WIN32
// How a redirected stream is written for the whole run, chosen from all that the run may print:
// the program's own texts, the engine's, and the arguments as the messages show them.
void ChooseOutputEncoding(const std::vector<std::string>& args) {
    std::string texts = jvtmerge::EveryMessageText() + UsageText();
    for (const std::string_view words : SaidWords) {
        texts += words;
    }
    for (const std::string& argument : args) {
        texts += jvtmerge::ShownText(argument);
    }
    jvtmerge::cli::ChooseRedirectedEncoding(texts);
}
#endif

// Arguments are the system's own bytes on POSIX and UTF-8 converted from UTF-16 on Windows.
std::filesystem::path PathFromArgument(const std::string& argument) {
#ifdef _WIN32
    // The char8_t string makes the path read its bytes as UTF-8; from a plain std::string they
    // would be taken in the system's narrow encoding, which garbles Japanese names.
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
    return std::filesystem::path(argument);
#endif
}

// Arguments it names are shown with their control characters as U+FFFD, as file names are.
int UsageError(const std::string& problem) {
    Print(stderr,
          std::string(Program) + jvtmerge::ShownText(problem) + std::string(Words(Said::SeeHelp)));
    return jvtmerge::ExitUsage;
}

// Kept apart from printing so that PrepareForOutOfMemory can render the same form of message ahead
// of time and store it.
std::string MessageText(const jvtmerge::MergeProblem& problem) {
    const jvtmerge::MergeMessage message = jvtmerge::RenderMessage(problem);
    std::string text = std::string(Program) + message.Text + "\n";
    if (!message.Detail.empty()) {
        text += message.Detail + "\n";
    }
    return text;
}

void PrintProblem(const jvtmerge::MergeProblem& problem) {
    Print(stderr, MessageText(problem));
}

// Prints what was asked for on stdout; a failed write is told on stderr and ends the program
// with ExitNotWritten, as a merge that could not write does.
bool PrintedToStdout(std::string_view text) {
    const bool written = Print(stdout, text);
    errno = 0;
    if (written && std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return true;
    }
    jvtmerge::MergeProblem problem;
    problem.What = jvtmerge::ProblemKind::StdoutUnwritable;
    problem.SystemError = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    PrintProblem(problem);
    return false;
}

// The option an argument names, and its value when it comes with "=": "--output=a.jvt".
const OptionSpec* FindOption(std::string_view argument, std::string_view& value, bool& joined) {
    for (const OptionSpec& option : Options) {
        if (argument == option.Short || argument == option.Long) {
            joined = false;
            return &option;
        }
        if (!option.Value.empty() && argument.size() > option.Long.size() &&
            argument.starts_with(option.Long) && argument[option.Long.size()] == '=') {
            value = argument.substr(option.Long.size() + 1);
            joined = true;
            return &option;
        }
    }
    return nullptr;
}

// Parses the arguments into `arguments`; a usage error returns false with `error` set.
bool ParseArguments(const std::vector<std::string>& args, Arguments& arguments,
                    std::string& error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view argument = args[i];
        if (optionsEnded || argument.size() <= 1 || argument.front() != '-') {
            arguments.Files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view value;
        bool joined = false;
        const OptionSpec* option = FindOption(argument, value, joined);
        if (option == nullptr) {
            error = std::string(Words(Said::UnknownOption)) + std::string(argument);
            return false;
        }
        if (!option->Value.empty() && !joined) {
            if (i + 1 < args.size()) {
                value = args[++i];
            } else if (option->Long == "--output" || option->Long == "--report") {
                error = std::string(argument) +
                        std::string(Words(option->Long == "--output" ? Said::OutputMissing
                                                                     : Said::ReportMissing));
                return false;
            }
        }
        if (!option->Apply(arguments, value, error)) {
            return false;
        }
        // Help and version are answered at once, whatever follows.
        if (arguments.Help || arguments.Version) {
            return true;
        }
    }
    if (arguments.Check && !arguments.Output.empty()) {
        error = Words(Said::CheckWithOutput);
        return false;
    }
    if (arguments.Files.empty()) {
        error = Words(Said::NoUpSide);
        return false;
    }
    for (const std::string& file : arguments.Files) {
        if (file.empty()) {
            error = Words(Said::FileNameEmpty);
            return false;
        }
    }
    return true;
}

// Per direction what joining did, and then each pair left apart by name, at most MostNamed of
// them in all: a report lists every one.
void PrintJoinReports(const jvtmerge::MergeResult& result) {
    constexpr std::size_t MostNamed = 20;
    std::size_t named = 0;
    std::size_t more = 0;
    for (const jvtmerge::Direction direction :
         {jvtmerge::Direction::Down, jvtmerge::Direction::Up}) {
        const jvtmerge::JoinReport& report = direction == jvtmerge::Direction::Down
                                                 ? result.Arrangement.Down
                                                 : result.Arrangement.Up;
        Print(stderr, std::string(Program) + jvtmerge::RenderJoinReport(direction, report) + "\n");
        for (const jvtmerge::FollowedPair& pair : report.NotJoined) {
            if (named == MostNamed) {
                ++more;
                continue;
            }
            ++named;
            Print(stderr, std::string(Program) + jvtmerge::RenderNotJoined(pair) + "\n");
        }
    }
    if (more != 0) {
        Print(stderr, std::string(Program) + jvtmerge::RenderMoreNotJoined(more) + "\n");
    }
}

// When the run is said to have happened: SOURCE_DATE_EPOCH's seconds when it is set, so that two
// runs give the same report, or now. False, with `error` set, when it holds no number of seconds.
bool RunTime(std::int64_t& seconds, std::string& error) {
    const char* given = std::getenv("SOURCE_DATE_EPOCH");
    if (given == nullptr) {
        seconds = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
        return true;
    }
    const std::string_view text(given);
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || seconds < 0) {
        error = std::string(Words(Said::SourceDateEpochWrong)) + std::string(text);
        return false;
    }
    return true;
}

int Run(const std::vector<std::string>& args) {
#ifdef _WIN32
    ChooseOutputEncoding(args);
#endif
    Arguments arguments;
    std::string error;
    if (!ParseArguments(args, arguments, error)) {
        return UsageError(error);
    }
    if (arguments.Help) {
        return PrintedToStdout(UsageText()) ? jvtmerge::ExitMerged : jvtmerge::ExitNotWritten;
    }
    if (arguments.Version) {
        return PrintedToStdout("jvtmerge-cli " JVTMERGE_VERSION "\n") ? jvtmerge::ExitMerged
                                                                      : jvtmerge::ExitNotWritten;
    }

    // The report's form comes from its extension, judged before anything else of the run.
    jvtmerge::ReportForm form = jvtmerge::ReportForm::Page;
    jvtmerge::ReportRun report;
    const std::filesystem::path reportPath =
        arguments.Report.empty() ? std::filesystem::path() : PathFromArgument(arguments.Report);
    if (!arguments.Report.empty()) {
        if (!jvtmerge::ReportFormOf(reportPath, form)) {
            const std::filesystem::path extension = reportPath.extension();
            return UsageError(std::string(Words(Said::ReportForm)) +
                              (extension.empty() ? std::string(Words(Said::ReportFormNone))
                                                 : jvtmerge::ShownPath(extension)) +
                              std::string(Words(Said::ReportFormEnd)));
        }
        if (!RunTime(report.Time, error)) {
            return UsageError(error);
        }
    }

    jvtmerge::MergePaths paths;
    for (const std::string& file : arguments.Files) {
        paths.InputPaths.push_back(PathFromArgument(file));
    }
    // A check writes nothing, but says so when the merge would write over one of its inputs.
    paths.OutputPath = !arguments.Output.empty() ? PathFromArgument(arguments.Output)
                                                 : jvtmerge::DeriveOutputPath(paths.InputPaths[0]);

    // Left to the process's end: the system takes the memory back at exit faster than freeing
    // it first would.
    static jvtmerge::MergeWorkspace& workspace = *jvtmerge::NewWorkspace().release();
    jvtmerge::MergeOptions options;
    // Printed before anything is written, or with the failure that ended the reading.
    bool warned = false;
    options.ShowWarnings = [&warned](const std::vector<jvtmerge::MergeProblem>& warnings) {
        for (const jvtmerge::MergeProblem& warning : warnings) {
            PrintProblem(warning);
        }
        warned = true;
    };
    options.CheckOnly = arguments.Check;
    options.Arrange = arguments.Arrange;
    options.SharedStation = arguments.SharedStation;
    report.Version = JVTMERGE_VERSION;
    report.Output = paths.OutputPath;
    report.Check = arguments.Check;
    report.SharedStation = arguments.SharedStation;
    report.Arrange = arguments.Arrange;
    report.NumberFieldGiven = arguments.HasNumberField;
    if (!arguments.Report.empty()) {
        options.GatherFacts = true;
        options.GatherRecords = form != jvtmerge::ReportForm::Json;
        options.Report.Path = reportPath;
        options.Report.Write = [&report, form](const jvtmerge::MergeResult& ended,
                                               jvtmerge::ByteSink& sink, std::error_code& failure) {
            return jvtmerge::WriteReport(form, report, ended, sink, failure);
        };
    }
    const jvtmerge::MergeResult result = jvtmerge::RunMerge(workspace, paths, options);
    if (result.Outcome == jvtmerge::MergeOutcome::NotWritten) {
        if (!warned) {
            options.ShowWarnings(result.Warnings);
        }
        PrintProblem(result.Problem);
        if (result.ReportProblem.What != jvtmerge::ProblemKind::None) {
            PrintProblem(result.ReportProblem);
        }
        return jvtmerge::ExitStatusFor(result);
    }
    for (const jvtmerge::MergeProblem& note : result.Notes) {
        PrintProblem(note);
    }
    // After a format error the user is told what the file holds, -v or not, and which files
    // were not read. Times past a file's stations end no reading: their warning says so.
    for (const jvtmerge::MergeProblem& warning : result.Warnings) {
        if (warning.What != jvtmerge::ProblemKind::FormatWarning) {
            continue;
        }
        if (!arguments.Check) {
            Print(stderr, std::string(Program) +
                              jvtmerge::RenderWrittenUpToWarning(warning, paths.OutputPath) + "\n");
        }
        for (std::size_t i = static_cast<std::size_t>(warning.Where.Index) + 1;
             i < paths.InputPaths.size(); ++i) {
            Print(stderr, std::string(Program) +
                              jvtmerge::RenderNotRead(jvtmerge::RunFile::Input(static_cast<int>(i)),
                                                      paths.InputPaths[i], warning) +
                              "\n");
        }
    }
    if (arguments.Arrange.MergeTrains) {
        PrintJoinReports(result);
    }
    const std::string counts =
        jvtmerge::RenderCounts(result.StationCount, result.DownTrainCount, result.UpTrainCount);
    if (result.ReportProblem.What != jvtmerge::ProblemKind::None) {
        PrintProblem(result.ReportProblem);
    }
    // A check is a question: it is answered when all is well too.
    if (arguments.Check && jvtmerge::ExitStatusFor(result) == jvtmerge::ExitMerged) {
        Print(stderr, std::string(Program) + std::string(Words(Said::Sound)) + counts +
                          std::string(Words(Said::CountsEnd)));
    }
    // The run's own status stands when the line cannot be printed.
    if (arguments.Verbose && arguments.Check) {
        PrintedToStdout(std::string(Program) + std::string(Words(Said::Checked)) + counts +
                        std::string(Words(Said::CountsEnd)));
    } else if (arguments.Verbose) {
        PrintedToStdout(std::string(Program) + jvtmerge::ShownPath(paths.OutputPath) +
                        std::string(Words(Said::Written)) + counts +
                        std::string(Words(Said::CountsEnd)));
    }
    return jvtmerge::ExitStatusFor(result);
}

void ReportOutOfMemory(std::string_view text) {
    Print(stderr, text);
}

} // namespace

// The handlers come before anything else, so that no allocation precedes the new-handler and no
// signal finds the temporary file without its handler.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    jvtmerge::InstallEmergencyHandlers(Program, jvtmerge::OutOfMemoryForm::Lines,
                                       ReportOutOfMemory);
    return jvtmerge::cli::RunOrShowUsage(argc, argv, UsageText(), Run);
}
#else
int main(int argc, char** argv) {
    jvtmerge::InstallEmergencyHandlers(Program, jvtmerge::OutOfMemoryForm::Lines,
                                       ReportOutOfMemory);
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
