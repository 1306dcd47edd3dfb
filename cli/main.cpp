// jvtmerge-cli: merges an up-side and a down-side timetable file from the command line.
#include "merge_run.h"
#include "output_path.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* Usage =
    "使い方: jvtmerge-cli 上り側ファイル [下り側ファイル] [-o 出力ファイル]\n"
    "\n"
    "上り側と下り側の時刻表ファイル (.jvt, コードページ 932) を一つに併合します。\n"
    "出力ファイルを指定しないときは、上り側ファイルの名前の最初の「.」の前に\n"
    "「_.jvt」を付けた名前で、上り側ファイルと同じフォルダーに書き出します。\n"
    "\n"
    "  -o, --output 出力ファイル  併合したファイルの書き出し先\n"
    "  -h, --help                 この説明を表示して終了する\n"
    "      --version              版数を表示して終了する\n"
    "\n"
    "終了コード:\n"
    "  0  併合した\n"
    "  1  併合したが、入力ファイルの形式に異常があった（読めたところまでを書き出した）\n"
    "  2  使い方の誤り（何も読み書きしていない）\n"
    "  3  併合できなかった（何も書き出していない）\n";

struct Arguments {
    std::vector<std::string> Files;
    std::string Output;
    bool HasOutput = false;
};

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "jvtmerge-cli: %s\n詳しくは jvtmerge-cli --help を見てください。\n",
                 problem.c_str());
    return jvtmerge::ExitUsage;
}

void PrintMessage(const jvtmerge::MergeMessage& message) {
    std::fprintf(stderr, "%s\n", message.Text.c_str());
    if (!message.Detail.empty()) {
        std::fprintf(stderr, "%s\n", message.Detail.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            std::fputs(Usage, stdout);
            return jvtmerge::ExitMerged;
        } else if (!optionsEnded && argument == "--version") {
            std::printf("jvtmerge-cli %s\n", JVTMERGE_VERSION);
            return jvtmerge::ExitMerged;
        } else if (!optionsEnded && (argument == "-o" || argument == "--output" ||
                                     argument.starts_with("--output="))) {
            if (arguments.HasOutput) {
                return UsageError("出力ファイルが二度指定されています");
            }
            if (argument.starts_with("--output=")) {
                arguments.Output = argument.substr(9);
            } else if (i + 1 < argc) {
                arguments.Output = argv[++i];
            } else {
                return UsageError(std::string(argument) + " の後に出力ファイルを指定してください");
            }
            if (arguments.Output.empty()) {
                return UsageError("出力ファイルの名前が空です");
            }
            arguments.HasOutput = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            return UsageError("知らないオプションです: " + std::string(argument));
        } else {
            arguments.Files.emplace_back(argument);
        }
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
    paths.UpSidePath = arguments.Files[0];
    if (arguments.Files.size() == 2) {
        paths.DownSidePath = arguments.Files[1];
    }
    paths.OutputPath = arguments.HasOutput ? std::filesystem::path(arguments.Output)
                                           : jvtmerge::DeriveOutputPath(paths.UpSidePath);

    jvtmerge::MergeWorkspace workspace;
    const jvtmerge::MergeResult result = jvtmerge::RunMerge(workspace, paths, PrintMessage);
    if (result.Outcome == jvtmerge::MergeOutcome::NotWritten) {
        PrintMessage(result.Failure);
    }
    return jvtmerge::ExitStatusFor(result.Outcome);
}
