// jvtmerge-cli: merges an up-side and a down-side timetable file from the command line.
#include "merge_run.h"
#include "output_file.h"
#include "output_path.h"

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

// Parses the arguments into paths and options, refuses contradictory ones, and passes the rest to
// RunMerge, whose outcome becomes the exit status. Messages are built as UTF-8 and go through
// Print; problems and join reports go to stderr, while help, version and the -v summary go to
// stdout. Before the merge starts, a handler for exhausted memory is installed with its messages
// already rendered, because it can't count on allocating anything later. The handler finds the
// file to name through globals that PrepareForOutOfMemory fills in.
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
    "      --train-number-field N  列車番号とする先頭の欄（1〜4、既定は 1）\n"
    "\n"
    "終了コード:\n"
    "  0  併合した（--check では、異常がなかった）\n"
    "  1  併合したが、入力ファイルの形式に異常があった（読めたところまでを書き出した）\n"
    "  2  使い方の誤り（何も読み書きしていない）\n"
    "  3  併合できなかった（何も書き出していない）\n";

constexpr std::string_view Program = "jvtmerge-cli: ";
constexpr std::string_view NumberFieldOption = "--train-number-field";

// What the argument loop in Run collects. The two Has flags catch an option given twice; HasOutput
// also decides whether the output path is taken from the user or derived from the up-side file.
struct Arguments {
    std::vector<std::string> Files;
    std::string Output;
    bool HasOutput = false;
    bool Check = false;
    bool Verbose = false;
    jvtmerge::ArrangeOptions Arrange;
    bool HasNumberField = false;
};

// All text is UTF-8; a Windows console is given it in the form it shows.
void Print(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
    jvtmerge::cli::WriteUtf8(stream, text);
#else
    std::fwrite(text.data(), 1, text.size(), stream);
#endif
}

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

// Prints the problem and returns the exit status, so that Run can leave with a single return
// before any file has been read or written.
int UsageError(const std::string& problem) {
    Print(stderr,
          std::string(Program) + problem + "\n詳しくは jvtmerge-cli --help を見てください。\n");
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

// What the process says when memory runs out, by the file it was working on: rendered before
// the run, since nothing can be allocated then but from the reserve below.
std::string OutOfMemoryTexts[3];
// Set once before the run and read by OnOutOfMemory for the number of the pass under way. The
// workspace must therefore live as long as the handler is installed.
const jvtmerge::MergeWorkspace* RunningWorkspace = nullptr;
// Before its first pass the run makes room for both inputs at once: what did not fit there is
// the larger of them.
int SideBeforeReading = jvtmerge::UpSide;
char* MemoryReserve = nullptr;

// The handler that operator new calls when it finds no memory. Returning would make new try again,
// so every path through here ends the process.
void OnOutOfMemory() {
    static bool handling = false;
    // Comes before anything that may fail, so the temporary output is dealt with even if the
    // message can't be printed.
    jvtmerge::RemoveTemporaryOutputNow();
    // A second entry means that printing the message ran out of memory itself. Trying again could
    // go round forever, so the process ends without a message.
    if (handling) {
        std::_Exit(jvtmerge::ExitNotWritten);
    }
    handling = true;
    // Writing the message may take a little memory of its own.
    delete[] MemoryReserve;
    MemoryReserve = nullptr;
    int side = jvtmerge::OutputSide;
    // The output file is named while a temporary output is pending, or when no run has been
    // registered. Otherwise the pass number picks the input: 0 means that reading has not begun,
    // so the larger input is named; after that it is the input of the current pass.
    if (!jvtmerge::TemporaryOutputPending() && RunningWorkspace != nullptr) {
        const int pass = RunningWorkspace->PassNumber;
        side = pass == 0 ? SideBeforeReading
                         : (pass == jvtmerge::DownSide ? jvtmerge::DownSide : jvtmerge::UpSide);
    }
    Print(stderr, OutOfMemoryTexts[side]);
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers, which might allocate again, and need not flush
    // streams; hence the explicit fflush above.
    std::_Exit(jvtmerge::ExitNotWritten);
}

void PrepareForOutOfMemory(const jvtmerge::MergePaths& paths,
                           const jvtmerge::MergeWorkspace& workspace) {
    // Indexed by side, in the order output, up side, down side. OnOutOfMemory uses the same
    // numbers to pick a text, so this order must agree with the side constants.
    const std::filesystem::path* files[3] = {&paths.OutputPath, &paths.UpSidePath,
                                             &paths.DownSidePath};
    for (int side = 0; side < 3; ++side) {
        jvtmerge::MergeProblem problem;
        problem.What = jvtmerge::ProblemKind::OutOfMemory;
        problem.Side = side;
        problem.File = *files[side];
        OutOfMemoryTexts[side] = MessageText(problem);
    }
    RunningWorkspace = &workspace;
    const auto bytesOf = [](const std::filesystem::path& path) -> std::uintmax_t {
        // A size that can't be read counts as 0 and is not reported here, since it only helps to
        // choose a message. An absent down-side file also counts as 0. With 300 KB up and 500 KB
        // down the down side is chosen; equal sizes choose the up side.
        std::error_code error;
        const std::uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, error);
        return error ? 0 : size;
    };
    SideBeforeReading = bytesOf(paths.DownSidePath) > bytesOf(paths.UpSidePath) ? jvtmerge::DownSide
                                                                                : jvtmerge::UpSide;
    MemoryReserve = new char[64 * 1024];
    // Installed last, once the texts, the workspace pointer and the reserve are all in place. An
    // allocation that fails earlier throws bad_alloc as usual.
    std::set_new_handler(OnOutOfMemory);
}

std::string Counts(const jvtmerge::MergeResult& result) {
    return "駅 " + std::to_string(result.StationCount) + "、下り列車 " +
           std::to_string(result.DownTrainCount) + " 本、上り列車 " +
           std::to_string(result.UpTrainCount) + " 本";
}

// Works in three stages: read all arguments, check them against each other, then merge. Options
// and file names may be mixed in any order.
int Run(const std::vector<std::string>& args) {
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view argument = args[i];
        // Everything after the first "--" is a file name, so a file called "-v" can be given as
        // "-- -v".
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            // Answers as soon as it is reached: mistakes further along the line go unnoticed,
            // while those before it have already been reported.
            Print(stdout, Usage);
            return jvtmerge::ExitMerged;
        } else if (!optionsEnded && argument == "--version") {
            Print(stdout, "jvtmerge-cli " JVTMERGE_VERSION "\n");
            return jvtmerge::ExitMerged;
        } else if (!optionsEnded && argument == "--check") {
            arguments.Check = true;
        } else if (!optionsEnded && (argument == "-v" || argument == "--verbose")) {
            arguments.Verbose = true;
        } else if (!optionsEnded && (argument == "-o" || argument == "--output" ||
                                     argument.starts_with("--output="))) {
            if (arguments.HasOutput) {
                return UsageError("出力ファイルが二度指定されています");
            }
            if (argument.starts_with("--output=")) {
                // 9 is the length of "--output=", so "--output=a.jvt" gives "a.jvt". Nothing after
                // the sign gives an empty name, refused below.
                arguments.Output = argument.substr(9);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: "-o -v" names an output file
                // "-v".
                arguments.Output = args[++i];
            } else {
                return UsageError(std::string(argument) + " の後に出力ファイルを指定してください");
            }
            if (arguments.Output.empty()) {
                return UsageError("出力ファイルの名前が空です");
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
                return UsageError("列車番号の欄が二度指定されています");
            }
            std::string_view field;
            // A longer argument can only be the form with "=", so the value starts one past it:
            // "--train-number-field=3" gives "3". A missing value and an empty one both leave the
            // field empty and share one message.
            if (argument.size() > NumberFieldOption.size()) {
                field = argument.substr(NumberFieldOption.size() + 1);
            } else if (i + 1 < args.size()) {
                field = args[++i];
            }
            if (field.empty()) {
                return UsageError(std::string(NumberFieldOption) +
                                  " の後に列車番号の欄 (1 から 4) を指定してください");
            }
            // Exactly one byte from '1' to '4', so "0", "12" and a full-width digit, which is
            // several bytes in UTF-8, are refused. The subtraction below then gives 1 to 4.
            if (field.size() != 1 || field[0] < '1' || field[0] > '4') {
                return UsageError("列車番号の欄は 1 から 4 のどれかです: " + std::string(field));
            }
            arguments.Arrange.TrainNumberField = field[0] - '0';
            arguments.HasNumberField = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // A lone "-" is too short for this test and is kept as a file name. So is an empty
            // argument, which is refused after the loop.
            return UsageError("知らないオプションです: " + std::string(argument));
        } else {
            arguments.Files.emplace_back(argument);
        }
    }
    // Checked after the loop so that the order of --check and -o makes no difference.
    if (arguments.Check && arguments.HasOutput) {
        return UsageError("--check は何も書き出さないので、-o とは一緒に使えません");
    }
    if (arguments.Files.empty()) {
        return UsageError("上り側ファイルを指定してください");
    }
    if (arguments.Files.size() > 2) {
        return UsageError("入力ファイルは上り側と下り側の二つまでです");
    }
    if (arguments.Files[0].empty() || (arguments.Files.size() == 2 && arguments.Files[1].empty())) {
        return UsageError("ファイルの名前が空です");
    }

    jvtmerge::MergePaths paths;
    paths.UpSidePath = PathFromArgument(arguments.Files[0]);
    // With one file the down-side path stays empty, which stands for no second input.
    if (arguments.Files.size() == 2) {
        paths.DownSidePath = PathFromArgument(arguments.Files[1]);
    }
    // With --check the output path stays empty too, as there is nothing to write.
    if (!arguments.Check) {
        paths.OutputPath = arguments.HasOutput ? PathFromArgument(arguments.Output)
                                               : jvtmerge::DeriveOutputPath(paths.UpSidePath);
    }

    // Left to the process's end: the system takes the memory back at exit faster than freeing
    // it first would.
    static jvtmerge::MergeWorkspace& workspace = *new jvtmerge::MergeWorkspace;
    // Must come before RunMerge, and after the paths are final, since their names are rendered
    // into the messages here.
    PrepareForOutOfMemory(paths, workspace);
    jvtmerge::RemoveTemporaryOutputOnInterrupt();
    jvtmerge::MergeOptions options;
    // Warnings reach stderr through this callback, separately from the problem in the result,
    // which is printed below only when nothing was written.
    options.ShowWarning = PrintProblem;
    options.CheckOnly = arguments.Check;
    options.Arrange = arguments.Arrange;
    const jvtmerge::MergeResult result = jvtmerge::RunMerge(workspace, paths, options);
    // Also reported with --check, where trains are joined but not saved. A run that ended in
    // NotWritten shows its problem instead of the reports.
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
        Print(stdout, std::string(Program) + "読み終えました（" + Counts(result) + "）\n");
    } else if (arguments.Verbose) {
        Print(stdout, std::string(Program) + jvtmerge::ShownPath(paths.OutputPath) +
                          " を書き出しました（" + Counts(result) + "）\n");
    }
    return jvtmerge::ExitStatusFor(result.Outcome);
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    return jvtmerge::cli::RunOrShowUsage(argc, argv, Usage, Run);
}
#else
int main(int argc, char** argv) {
    // Skips the program's name, so Run sees only the user's arguments.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
