// jvtmerge-cli: merges an up-side and a down-side timetable file from the command line.
#include "emergency.h"
#include "merge_run.h"
#include "output_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "windows_console.h"
#endif

namespace {

constexpr const char* Usage =
    "使い方: jvtmerge-cli [-v] 上り側ファイル [下り側ファイル] [-o 出力ファイル] [整列方法]\n"
    "        jvtmerge-cli --check 上り側ファイル [下り側ファイル] [整列方法]\n"
    "\n"
    "上り側と下り側の時刻表ファイル (.jvt, コードページ 932) を一つに併合します。\n"
    "出力ファイルを指定しないときは、上り側ファイルの名前の最初の「.」の前に\n"
    "「_.jvt」を付けた名前で、上り側ファイルと同じフォルダーに書き出します。\n"
    "\n"
    "  -o, --output 出力ファイル  併合したファイルの書き出し先\n"
    "      --check                併合と同じように読んで確かめるだけで、何も書き出さない\n"
    "  -v, --verbose              書き出したファイルの名前と、駅と列車の数を表示する\n"
    "  -h, --help                 この説明を表示して終了する\n"
    "      --version              版数を表示して終了する\n"
    "\n"
    "整列方法（指定しないときは、上り側ファイルの列車の後に下り側ファイルの列車）:\n"
    "      --same-train-number     同じ列車番号の上り側と下り側の列車を隣に並べる\n"
    "      --merge-trains          同じ列車番号の二本を、何も失わなければ一本にする\n"
    "                              （--same-train-number を含む。結果を標準エラー出力へ）\n"
    "      --sort-by-time          各方向の列車を、進む向きで最初の時刻の順に並べる\n"
    "                              （一日は 3:00 から。時刻のない列車は最後）\n"
    "      --train-number-field N  列車番号とする先頭の欄（1 から 4、既定は 1）\n"
    "\n"
    "終了コード:\n"
    "  0  併合した（--check では、異常がなかった）\n"
    "  1  併合したが、入力ファイルの形式に異常があった（読めたところまでを書き出した）\n"
    "  2  使い方の誤り（何も読み書きしていない）\n"
    "  3  併合できなかった（何も書き出していない）\n";

constexpr std::string_view Program = "jvtmerge-cli: ";
constexpr std::string_view NumberFieldOption = "--train-number-field";

// The rest of what the program itself says; the merge's messages are the engine's.
constexpr const char* SeeHelp = "\n詳しくは jvtmerge-cli --help を見てください。\n";
constexpr const char* OutputTwice = "出力ファイルが二度指定されています";
constexpr const char* OutputMissing = " の後に出力ファイルを指定してください";
constexpr const char* OutputEmpty = "出力ファイルの名前が空です";
constexpr const char* NumberFieldTwice = "列車番号の欄が二度指定されています";
constexpr const char* NumberFieldMissing = " の後に列車番号の欄 (1 から 4) を指定してください";
constexpr const char* NumberFieldWrong = "列車番号の欄は 1 から 4 のどれかです: ";
constexpr const char* UnknownOption = "知らないオプションです: ";
constexpr const char* CheckWithOutput = "--check は何も書き出さないので、-o とは一緒に使えません";
constexpr const char* NoUpSide = "上り側ファイルを指定してください";
constexpr const char* TooManyFiles = "入力ファイルは上り側と下り側の二つまでです";
constexpr const char* FileNameEmpty = "ファイルの名前が空です";
constexpr const char* Stations = "駅 ";
constexpr const char* DownTrains = "、下り列車 ";
constexpr const char* UpTrains = " 本、上り列車 ";
constexpr const char* TrainsEnd = " 本";
constexpr const char* Checked = "読み終えました（";
constexpr const char* Written = " を書き出しました（";
constexpr const char* CountsEnd = "）\n";
// Said when memory runs out before a run has rendered its own texts.
constexpr const char* OutOfMemoryText = "jvtmerge-cli: メモリが足りません\n";
// All of the program's own texts, from which Windows chooses how to write a redirected stream.
[[maybe_unused]] constexpr const char* OwnTexts[] = {Usage,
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
                                                     TooManyFiles,
                                                     FileNameEmpty,
                                                     Stations,
                                                     DownTrains,
                                                     UpTrains,
                                                     TrainsEnd,
                                                     Checked,
                                                     Written,
                                                     CountsEnd,
                                                     OutOfMemoryText};

struct Arguments {
    std::vector<std::string> Files;
    std::string Output;
    bool HasOutput = false;
    bool Check = false;
    bool Verbose = false;
    jvtmerge::ArrangeOptions Arrange;
    bool HasNumberField = false;
};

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
    std::string texts = jvtmerge::EveryMessageText();
    for (const char* text : OwnTexts) {
        texts += text;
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
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
    return std::filesystem::path(argument);
#endif
}

// Arguments it names are shown with their control characters as U+FFFD, as file names are.
int UsageError(const std::string& problem) {
    Print(stderr, std::string(Program) + jvtmerge::ShownText(problem) + SeeHelp);
    return jvtmerge::ExitUsage;
}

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

// What the process says when memory runs out, by the file it was working on: rendered before
// the run, since nothing can be allocated then.
void PrepareForOutOfMemory(const jvtmerge::MergePaths& paths) {
    std::vector<std::string> texts;
    for (const std::filesystem::path* file :
         {&paths.OutputPath, &paths.UpSidePath, &paths.DownSidePath}) {
        jvtmerge::MergeProblem problem;
        problem.What = jvtmerge::ProblemKind::OutOfMemory;
        problem.File = *file;
        texts.push_back(MessageText(problem));
    }
    jvtmerge::SetOutOfMemoryTexts(std::move(texts));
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

std::string Counts(const jvtmerge::MergeResult& result) {
    return Stations + std::to_string(result.StationCount) + DownTrains +
           std::to_string(result.DownTrainCount) + UpTrains + std::to_string(result.UpTrainCount) +
           TrainsEnd;
}

int Run(const std::vector<std::string>& args) {
#ifdef _WIN32
    ChooseOutputEncoding(args);
#endif
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view argument = args[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            return PrintedToStdout(Usage) ? jvtmerge::ExitMerged : jvtmerge::ExitNotWritten;
        } else if (!optionsEnded && argument == "--version") {
            return PrintedToStdout("jvtmerge-cli " JVTMERGE_VERSION "\n")
                       ? jvtmerge::ExitMerged
                       : jvtmerge::ExitNotWritten;
        } else if (!optionsEnded && argument == "--check") {
            arguments.Check = true;
        } else if (!optionsEnded && (argument == "-v" || argument == "--verbose")) {
            arguments.Verbose = true;
        } else if (!optionsEnded && (argument == "-o" || argument == "--output" ||
                                     argument.starts_with("--output="))) {
            if (arguments.HasOutput) {
                return UsageError(OutputTwice);
            }
            if (argument.starts_with("--output=")) {
                arguments.Output = argument.substr(9);
            } else if (i + 1 < args.size()) {
                arguments.Output = args[++i];
            } else {
                return UsageError(std::string(argument) + OutputMissing);
            }
            if (arguments.Output.empty()) {
                return UsageError(OutputEmpty);
            }
            arguments.HasOutput = true;
        } else if (!optionsEnded && argument == "--sort-by-time") {
            arguments.Arrange.SortByTime = true;
        } else if (!optionsEnded && argument == "--same-train-number") {
            arguments.Arrange.SameTrainNumber = true;
        } else if (!optionsEnded && argument == "--merge-trains") {
            arguments.Arrange.MergeTrains = true;
        } else if (!optionsEnded && (argument == NumberFieldOption ||
                                     argument.starts_with(std::string(NumberFieldOption) + "="))) {
            if (arguments.HasNumberField) {
                return UsageError(NumberFieldTwice);
            }
            std::string_view field;
            if (argument.size() > NumberFieldOption.size()) {
                field = argument.substr(NumberFieldOption.size() + 1);
            } else if (i + 1 < args.size()) {
                field = args[++i];
            }
            if (field.empty()) {
                return UsageError(std::string(NumberFieldOption) + NumberFieldMissing);
            }
            if (field.size() != 1 || field[0] < '1' || field[0] > '4') {
                return UsageError(NumberFieldWrong + std::string(field));
            }
            arguments.Arrange.TrainNumberField = field[0] - '0';
            arguments.HasNumberField = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            return UsageError(UnknownOption + std::string(argument));
        } else {
            arguments.Files.emplace_back(argument);
        }
    }
    if (arguments.Check && arguments.HasOutput) {
        return UsageError(CheckWithOutput);
    }
    if (arguments.Files.empty()) {
        return UsageError(NoUpSide);
    }
    if (arguments.Files.size() > 2) {
        return UsageError(TooManyFiles);
    }
    if (arguments.Files[0].empty() || (arguments.Files.size() == 2 && arguments.Files[1].empty())) {
        return UsageError(FileNameEmpty);
    }

    jvtmerge::MergePaths paths;
    paths.UpSidePath = PathFromArgument(arguments.Files[0]);
    if (arguments.Files.size() == 2) {
        paths.DownSidePath = PathFromArgument(arguments.Files[1]);
    }
    // A check writes nothing, but says so when the merge would write over one of its inputs.
    paths.OutputPath = arguments.HasOutput ? PathFromArgument(arguments.Output)
                                           : jvtmerge::DeriveOutputPath(paths.UpSidePath);

    jvtmerge::MergeWorkspace workspace;
    PrepareForOutOfMemory(paths);
    jvtmerge::MergeOptions options;
    options.ShowWarning = PrintProblem;
    options.CheckOnly = arguments.Check;
    options.Arrange = arguments.Arrange;
    const jvtmerge::MergeResult result = jvtmerge::RunMerge(workspace, paths, options);
    if (result.Outcome != jvtmerge::MergeOutcome::NotWritten && arguments.Arrange.MergeTrains) {
        for (const jvtmerge::Direction direction :
             {jvtmerge::Direction::Down, jvtmerge::Direction::Up}) {
            const jvtmerge::JoinReport& report = direction == jvtmerge::Direction::Down
                                                     ? result.Arrangement.Down
                                                     : result.Arrangement.Up;
            Print(stderr,
                  std::string(Program) + jvtmerge::RenderJoinReport(direction, report) + "\n");
        }
    }
    if (result.Outcome == jvtmerge::MergeOutcome::NotWritten) {
        PrintProblem(result.Problem);
    } else if (arguments.Verbose && arguments.Check) {
        // The run's own status stands when the line cannot be printed.
        PrintedToStdout(std::string(Program) + Checked + Counts(result) + CountsEnd);
    } else if (arguments.Verbose) {
        PrintedToStdout(std::string(Program) + jvtmerge::ShownPath(paths.OutputPath) + Written +
                        Counts(result) + CountsEnd);
    }
    return jvtmerge::ExitStatusFor(result.Outcome);
}

void ReportOutOfMemory(std::string_view text) {
    Print(stderr, text);
}

} // namespace

// The handlers come before anything else, so that no allocation precedes the new-handler and no
// signal finds the temporary file without its handler.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    jvtmerge::InstallEmergencyHandlers(OutOfMemoryText, ReportOutOfMemory);
    return jvtmerge::cli::RunOrShowUsage(argc, argv, Usage, Run);
}
#else
int main(int argc, char** argv) {
    jvtmerge::InstallEmergencyHandlers(OutOfMemoryText, ReportOutOfMemory);
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
