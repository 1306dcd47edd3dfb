// The command line's report (--report) as the real jvtmerge-cli writes it, read back: the JSON
// parsed, the page and the picture searched for their tables, their records and their escaped
// texts; its path judged before anything is read; and what stderr says of the pairs not joined
// and of a check that found nothing wrong.
#include "test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace jvtmerge::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path Cli = JVTMERGE_CLI;
const fs::path Stretches = fs::path(JVTMERGE_TEST_DATA) / "report";

// 2026-12-23 04:26:40 UTC, for the length of a test.
class SourceDateEpoch {
public:
    explicit SourceDateEpoch(const char* value) { Set(value); }
    ~SourceDateEpoch() { Set(nullptr); }
    SourceDateEpoch(const SourceDateEpoch&) = delete;
    SourceDateEpoch& operator=(const SourceDateEpoch&) = delete;

    static void Set(const char* value) {
#ifdef _WIN32
        _putenv_s("SOURCE_DATE_EPOCH", value != nullptr ? value : "");
#else
        if (value != nullptr) {
            setenv("SOURCE_DATE_EPOCH", value, 1);
        } else {
            unsetenv("SOURCE_DATE_EPOCH");
        }
#endif
    }
};

// The first pair of `pairs` that carries train number `train`.
const Json& PairOf(const Json& pairs, const std::string& train) {
    for (const Json& pair : pairs) {
        if (pair.at("train") == train) {
            return pair;
        }
    }
    throw std::runtime_error("no pair of train " + train);
}

const std::vector<std::string> ThreeStretches = {
    "--shared-station", "--merge-trains", "in1.jvt", "in2.jvt", "in3.jvt", "-o", "line.jvt"};

class CliReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"in1.jvt", "in2.jvt", "in3.jvt"}) {
            fs::copy_file(Stretches / name, folder / name);
        }
    }

    ProgramRun Run(std::vector<std::string> arguments, const std::vector<std::string>& more = {}) {
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunProgram(Cli, arguments, folder.Path());
    }
    Json ReadJson(const char* name) { return Json::parse(ReadBytes(folder / name)); }

    TemporaryFolder folder;
    SourceDateEpoch epoch{"1798000000"};
};

TEST_F(CliReportTest, AMergeOfThreeStretchesAsJson) {
    const ProgramRun run = Run(ThreeStretches, {"--report", "r.json"});
    ASSERT_EQ(run.Status, ExitMerged) << run.Err;
    const Json report = ReadJson("r.json");
    EXPECT_EQ(report.at("version"), 1);
    EXPECT_EQ(report.at("ranAt"), "2026-12-23T04:26:40Z");
    EXPECT_EQ(report.at("output"), Json::parse(R"({"path":"line.jvt","written":true})"));
    EXPECT_EQ(report.at("exitStatus"), 0);
    EXPECT_EQ(report.at("counts"), Json::parse(R"({"stations":7,"downTrains":7,"upTrains":3})"));
    EXPECT_EQ(report.at("options").at("sharedStation"), true);
    EXPECT_EQ(report.at("stations"), Json({"北浜", "表町", "中央", "川端", "港", "A&B<\"", "岬"}));

    const Json& inputs = report.at("inputs");
    ASSERT_EQ(inputs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(inputs[i].at("position"), i + 1);
        EXPECT_EQ(inputs[i].at("path"), "in" + std::to_string(i + 1) + ".jvt");
        EXPECT_EQ(inputs[i].at("side"), i == 0 ? "up" : "down");
        EXPECT_EQ(inputs[i].at("state"), "whole");
        EXPECT_EQ(inputs[i].at("stations"), 3);
    }
    EXPECT_EQ(inputs[1].at("trains"), Json::parse(R"({"down":5,"up":1})"));
    EXPECT_EQ(inputs[2].at("sharedStation"),
              Json::parse(R"({"name":"港","attributesDiffer":true})"));

    const Json& first = report.at("junctions").at(0);
    EXPECT_EQ(first.at("after"), 1);
    EXPECT_EQ(first.at("shared"), true);
    EXPECT_EQ(first.at("pairs").size(), 5u);
    // Not joined at the shared station, where the two times differ: the evidence as written.
    const Json& apart = PairOf(first.at("pairs"), "103M");
    EXPECT_EQ(apart.at("joined"), false);
    EXPECT_EQ(apart.at("reason"), "times");
    EXPECT_EQ(apart.at("station"), "中央");
    EXPECT_EQ(apart.at("times"), Json({"650", "652"}));
    EXPECT_EQ(apart.at("earlier"), Json::parse(R"({"position":1,"line":15})"));
    EXPECT_EQ(apart.at("later"), Json::parse(R"({"position":2,"line":15})"));
    EXPECT_EQ(PairOf(first.at("pairs"), "101M").at("joined"), true);
    EXPECT_EQ(PairOf(first.at("pairs"), "105M").at("runsBackwards"), true);
    // The trains left over: 201M of the second file, 104M of the third.
    EXPECT_EQ(report.at("unpaired"), Json::parse(R"([
        {"direction":"down","train":"201M","position":2,"line":17,"after":1},
        {"direction":"up","train":"104M","position":3,"line":20,"after":2}])"));
    EXPECT_EQ(report.at("junctions").at(1).at("noContinuation").size(), 2u);
    // The run's one note, where it was met.
    ASSERT_EQ(report.at("warnings").size(), 1u);
    EXPECT_EQ(report.at("warnings")[0].at("kind"), "shared-attributes-differ");
    EXPECT_EQ(report.at("warnings")[0].at("severity"), "note");
    EXPECT_EQ(report.at("warnings")[0].at("position"), 3);
    EXPECT_EQ(report.at("warnings")[0].at("line"), 5);

    // The merged file is the one a run without a report writes.
    const std::string merged = ReadBytes(folder / "line.jvt");
    ASSERT_EQ(Run(ThreeStretches).Status, ExitMerged);
    EXPECT_EQ(ReadBytes(folder / "line.jvt"), merged);
}

// The page and the picture: every train record a line of its own, found by its number, and the
// station `A&B<"` escaped in all three forms.
TEST_F(CliReportTest, ThePageAndThePictureHoldEveryRecordAndEscapeTheFilesTexts) {
    for (const char* name : {"r.html", "r.svg"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = Run(ThreeStretches, {"--report", name});
        ASSERT_EQ(run.Status, ExitMerged) << run.Err;
        const std::string text = ReadBytes(folder / name);
        EXPECT_EQ(Count(text, "data-train=\""), 10u);
        EXPECT_EQ(Count(text, "data-train=\"103M\""), 2u);
        // The station's name at both ends of its line.
        EXPECT_EQ(Count(text, "A&amp;B&lt;&quot;"), 2u);
        EXPECT_EQ(Count(text, "A&B<"), 0u);
        if (std::string_view(name) == "r.svg") {
            EXPECT_EQ(text.rfind("<svg ", 0), 0u);
        } else {
            EXPECT_EQ(text.rfind("<!DOCTYPE html>\n<html lang=\"ja\">", 0), 0u);
            EXPECT_EQ(Count(text, "<table>"), 7u);
            EXPECT_EQ(Count(text, "<svg "), 1u);
        }
    }
    const ProgramRun json = Run(ThreeStretches, {"--report", "r.json"});
    ASSERT_EQ(json.Status, ExitMerged) << json.Err;
    EXPECT_NE(ReadBytes(folder / "r.json").find("\"A&B<\\\"\""), std::string::npos);
}

TEST_F(CliReportTest, AFormatWarningWithItsLineAndTheFilesNotRead) {
    WriteBytes(folder / "in2.jvt", Cp932Lines({u"[駅]", u"中央,1", u"", u"謎"}));
    const ProgramRun run = Run(ThreeStretches, {"--report", "r.json"});
    ASSERT_EQ(run.Status, ExitMergedWithWarning) << run.Err;
    const Json report = ReadJson("r.json");
    EXPECT_EQ(report.at("exitStatus"), 1);
    EXPECT_EQ(report.at("outcome"), "merged-with-warning");
    const Json& inputs = report.at("inputs");
    EXPECT_EQ(inputs[0].at("state"), "whole");
    EXPECT_EQ(inputs[1].at("state"), "cut-by-format-error");
    EXPECT_EQ(inputs[1].at("formatWarning").at("line"), 4);
    EXPECT_EQ(inputs[1].at("formatWarning").at("text"), "謎");
    EXPECT_EQ(inputs[2].at("state"), "not-read");
    EXPECT_EQ(inputs[2].at("stoppedBy"), 2);
    ASSERT_EQ(report.at("warnings").size(), 1u);
    const Json& warning = report.at("warnings")[0];
    EXPECT_EQ(warning.at("kind"), "format-warning");
    EXPECT_EQ(warning.at("position"), 2);
    EXPECT_EQ(warning.at("line"), 4);
    EXPECT_EQ(warning.at("text"), "下り側ファイルが異常です");
    EXPECT_EQ(report.at("junctions").size(), 1u);
}

// Two stretches that are not folded: the same name at the junction is hinted at, each pair not
// joined carries the cells of its first failing check, and times past the stations are told.
TEST_F(CliReportTest, TheOtherReasonsTheSameNameHintAndTimesPastAsJson) {
    WriteBytes(folder / "a.jvt",
               Cp932Lines({u"[駅]", u"北浜,1", u"中央,1", u"", u"[下り]", u"1M,普通,0,0,600,610",
                           u"2M,普通,0,0,700,710,%甲", u"3M,普通,0,0,800,810,820"}));
    WriteBytes(folder / "b.jvt",
               Cp932Lines({u"[駅]", u"中央,1", u"港,1", u"", u"[下り]", u"1M,快速,0,0,615,620",
                           u"2M,普通,0,0,715,720,%乙", u"3M,普通,0,0,,830"}));
    const ProgramRun run =
        Run({"--merge-trains", "a.jvt", "b.jvt", "-o", "o.jvt", "--report", "r.json"});
    ASSERT_EQ(run.Status, ExitMergedWithWarning) << run.Err;
    const Json report = ReadJson("r.json");
    EXPECT_EQ(report.at("inputs")[0].at("timesPast"),
              Json::parse(R"({"line":8,"train":"3M","records":1,"times":1})"));
    const Json& junction = report.at("junctions").at(0);
    EXPECT_EQ(junction.at("shared"), false);
    EXPECT_EQ(junction.at("sameNameHint"), true);
    const Json& head = PairOf(junction.at("pairs"), "1M");
    EXPECT_EQ(head.at("reason"), "head-fields");
    EXPECT_EQ(head.at("field"), 2);
    EXPECT_EQ(head.at("values"), Json({"普通", "快速"}));
    const Json& remarks = PairOf(junction.at("pairs"), "2M");
    EXPECT_EQ(remarks.at("reason"), "remarks");
    EXPECT_EQ(remarks.at("remarks"), Json({"%甲", "%乙"}));
    // The time past the first file's stations fills the column the second leaves empty.
    EXPECT_EQ(PairOf(junction.at("pairs"), "3M").at("joined"), true);
    EXPECT_EQ(report.at("warnings").at(0).at("kind"), "times-past-stations");
    // stderr names both pairs the same way.
    EXPECT_NE(
        run.Err.find("下り列車 1M（1 番目と 2 番目のファイル）：マージできませんでした。先頭の "
                     "2 番目の欄が違います（普通 と 快速）\n"),
        std::string::npos)
        << run.Err;
    EXPECT_NE(
        run.Err.find("下り列車 2M（1 番目と 2 番目のファイル）：マージできませんでした。備考が"
                     "違います（%甲 と %乙）\n"),
        std::string::npos)
        << run.Err;
}

// Refused before reading, the run still reports why; nothing else is written.
TEST_F(CliReportTest, ARunRefusedBeforeReadingReportsTheRefusal) {
    const std::string before = ReadBytes(folder / "in2.jvt");
    const ProgramRun run =
        Run({"in1.jvt", "in2.jvt", "in3.jvt", "-o", "in2.jvt", "--report", "r.json"});
    EXPECT_EQ(run.Status, ExitNotWritten);
    EXPECT_NE(run.Err.find("出力ファイルが下り側ファイルと同じです"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(folder / "in2.jvt"), before);
    EXPECT_EQ(ListFolder(folder.Path()), "in1.jvt in2.jvt in3.jvt r.json");
    const Json report = ReadJson("r.json");
    EXPECT_EQ(report.at("outcome"), "not-written");
    EXPECT_EQ(report.at("exitStatus"), 3);
    EXPECT_EQ(report.at("output").at("written"), false);
    EXPECT_EQ(report.at("problem").at("kind"), "output-refused");
    EXPECT_EQ(report.at("problem").at("position"), 2);
    for (const Json& input : report.at("inputs")) {
        EXPECT_EQ(input.at("state"), "not-read");
        EXPECT_TRUE(input.at("stoppedBy").is_null());
    }
}

// Not merged after reading began: the report still stands, with the error's file and line.
TEST_F(CliReportTest, ARunThatFailsAfterReadingReportsTheErrorWithItsFileAndLine) {
    WriteBytes(folder / "in2.jvt", Cp932Lines({u"[駅]", u"中央,1"}) + "\x83\x5C\x80\r\n");
    const ProgramRun run = Run(ThreeStretches, {"--report", "r.json"});
    EXPECT_EQ(run.Status, ExitNotWritten) << run.Err;
    EXPECT_FALSE(fs::exists(folder / "line.jvt"));
    const Json report = ReadJson("r.json");
    EXPECT_EQ(report.at("outcome"), "not-written");
    EXPECT_EQ(report.at("exitStatus"), 3);
    EXPECT_TRUE(report.at("counts").is_null());
    const Json& problem = report.at("problem");
    EXPECT_EQ(problem.at("kind"), "input-not-cp932");
    EXPECT_EQ(problem.at("position"), 2);
    EXPECT_EQ(problem.at("line"), 3);
    const Json& inputs = report.at("inputs");
    EXPECT_EQ(inputs[0].at("state"), "whole");
    EXPECT_EQ(inputs[1].at("state"), "failed");
    EXPECT_EQ(inputs[2].at("state"), "not-read");
    EXPECT_EQ(inputs[2].at("stoppedBy"), 2);
}

// A note met before the failure that ends the run stays among the report's warnings and notes.
TEST_F(CliReportTest, ANoteMetBeforeAFailureStaysInTheReport) {
    // The shared station's attributes differ; then more stations than the merged file may hold.
    std::vector<std::u16string_view> lines = {u"[駅]", u"港,0"};
    lines.insert(lines.end(), 500, u"駅,0");
    WriteBytes(folder / "in3.jvt", Cp932Lines(lines));
    const ProgramRun run = Run(ThreeStretches, {"--report", "r.json"});
    EXPECT_EQ(run.Status, ExitNotWritten) << run.Err;
    const Json report = ReadJson("r.json");
    EXPECT_EQ(report.at("problem").at("kind"), "capacity-passed") << report.at("problem").dump();
    const Json& warnings = report.at("warnings");
    ASSERT_EQ(warnings.size(), 1u) << warnings.dump();
    EXPECT_EQ(warnings[0].at("severity"), "note");
    EXPECT_EQ(warnings[0].at("position"), 3);
    EXPECT_EQ(warnings[0].at("line"), 2);
}

// A check writes its report and nothing else, and answers when all is well.
TEST_F(CliReportTest, ACheckWritesTheReportAndNothingElse) {
    const ProgramRun run =
        Run({"--check", "--shared-station", "in1.jvt", "in2.jvt", "in3.jvt", "--report", "r.json"});
    EXPECT_EQ(run.Status, ExitMerged);
    EXPECT_EQ(ListFolder(folder.Path()), "in1.jvt in2.jvt in3.jvt r.json");
    EXPECT_EQ(run.Err.substr(run.Err.rfind("jvtmerge-cli: ")),
              "jvtmerge-cli: 異常はありません（駅 7、下り列車 13 本、上り列車 5 本）\n");
    const Json report = ReadJson("r.json");
    EXPECT_EQ(report.at("options").at("check"), true);
    EXPECT_EQ(report.at("output").at("written"), false);
    EXPECT_EQ(report.at("outcome"), "merged");
    // Not paired: the junctions have no pairs.
    EXPECT_EQ(report.at("junctions").at(0).at("pairs").size(), 0u);
}

struct RefusedReport {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Err;
};

// The report's path is judged before anything is read: never an input, nor the merged file, nor a
// folder. Nothing is read or written.
TEST_F(CliReportTest, AReportPathThatMustNotBeWrittenIsRefusedBeforeReading) {
    fs::create_directory(folder / "d.json");
    // An input may have any name, a report's own among them.
    fs::copy_file(Stretches / "in3.jvt", folder / "x.json");
    const std::string reason = "\n理由：入力ファイルは上書きしません（別の名前のレポートファイルを"
                               "指定してください）\n";
    const RefusedReport rows[] = {
        {"an input",
         {"in1.jvt", "in2.jvt", "x.json", "--report", "x.json"},
         "jvtmerge-cli: レポートファイルが下り側ファイルと同じです\n3 番目のファイル：x.json" +
             reason},
        {"the merged file",
         {"in1.jvt", "in2.jvt", "-o", "out.json", "--report", "./out.json"},
         "jvtmerge-cli: レポートファイルが併合ファイルと同じです\nファイル：./out.json\n"
         "理由：併合ファイルと同じファイルです（別の名前を指定してください）\n"},
        {"a folder",
         {"in1.jvt", "--report", "d.json"},
         "jvtmerge-cli: レポートを書き込めません\nファイル：d.json\n"
         "理由：フォルダーです（ファイルを指定してください）\n"},
        {"a missing folder",
         {"in1.jvt", "--report", "none/r.json"},
         "jvtmerge-cli: レポートを書き込めません\nファイル：none/r.json\n"
         "理由：ファイルまたはフォルダーがありません\n"},
    };
    const std::string listing = ListTree(folder.Path());
    for (const RefusedReport& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run = Run(row.Arguments);
        EXPECT_EQ(run.Status, ExitNotWritten);
        EXPECT_EQ(run.Err, row.Err);
        EXPECT_EQ(ListTree(folder.Path()), listing);
    }
    EXPECT_EQ(ReadBytes(folder / "x.json"), ReadBytes(Stretches / "in3.jvt"));
}

// The extension chooses the form, in any case, and is judged before the path.
TEST_F(CliReportTest, TheExtensionChoosesTheFormAndAnyOtherIsAUsageError) {
    const std::string listing = ListFolder(folder.Path());
    for (const char* report : {"r.txt", "none/r.txt", "r"}) {
        SCOPED_TRACE(report);
        const ProgramRun run = Run({"in1.jvt", "--report", report});
        EXPECT_EQ(run.Status, ExitUsage);
        EXPECT_NE(run.Err.find("レポートファイルの拡張子が違います："), std::string::npos);
        EXPECT_NE(run.Err.find(std::string_view(report) == "r" ? "（なし）" : ".txt"),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(ListFolder(folder.Path()), listing);
    }
    EXPECT_EQ(Run({"in1.jvt", "--report"}).Status, ExitUsage);
    EXPECT_EQ(Run({"in1.jvt", "--report", "a.json", "--report=b.json"}).Status, ExitUsage);
    EXPECT_EQ(ListFolder(folder.Path()), listing);
    ASSERT_EQ(Run({"in1.jvt", "--report=R.HTM"}).Status, ExitMerged);
    EXPECT_EQ(ReadBytes(folder / "R.HTM").rfind("<!DOCTYPE html>", 0), 0u);
}

// With SOURCE_DATE_EPOCH two runs write the same bytes; one that is not a number of seconds is a
// usage error.
TEST_F(CliReportTest, SourceDateEpochMakesTheReportReproducible) {
    ASSERT_EQ(Run(ThreeStretches, {"--report", "a.html"}).Status, ExitMerged);
    ASSERT_EQ(Run(ThreeStretches, {"--report", "b.html"}).Status, ExitMerged);
    EXPECT_EQ(ReadBytes(folder / "a.html"), ReadBytes(folder / "b.html"));
    EXPECT_NE(ReadBytes(folder / "a.html").find("2026-12-23 04:26:40 UTC"), std::string::npos);
    SourceDateEpoch::Set("soon");
    const ProgramRun run = Run(ThreeStretches, {"--report", "c.html"});
    EXPECT_EQ(run.Status, ExitUsage);
    EXPECT_NE(run.Err.find("SOURCE_DATE_EPOCH"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(folder / "c.html"));
}

// stderr names each pair left apart, at most twenty, and then how many more there are.
TEST_F(CliReportTest, TheJoinReportNamesAtMostTwentyPairsNotJoined) {
    std::vector<std::u16string> north = {u"[駅]", u"A,1", u"", u"[下り]"};
    std::vector<std::u16string> south = {u"[駅]", u"B,1", u"", u"[下り]"};
    for (int train = 1; train <= 23; ++train) {
        const std::u16string number = Utf16(std::to_string(train));
        north.push_back(number + u"M,普通,0,0,600");
        south.push_back(number + u"M,快速,0,0,610");
    }
    const auto lines = [](const std::vector<std::u16string>& text) {
        return Cp932Lines(std::vector<std::u16string_view>(text.begin(), text.end()));
    };
    WriteBytes(folder / "n.jvt", lines(north));
    WriteBytes(folder / "s.jvt", lines(south));
    const ProgramRun run = Run({"--merge-trains", "n.jvt", "s.jvt", "-o", "o.jvt"});
    EXPECT_EQ(run.Status, ExitMerged);
    EXPECT_EQ(Count(run.Err, "\n"), 1u + 20u + 1u + 1u) << run.Err;
    EXPECT_NE(
        run.Err.find("jvtmerge-cli: 下り列車 1M（1 番目と 2 番目のファイル）：マージできません"
                     "でした。先頭の 2 番目の欄が違います（普通 と 快速）\n"),
        std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find("列車 21M"), std::string::npos);
    EXPECT_NE(run.Err.find("jvtmerge-cli: ほかに 3 組、マージできなかった組があります（--report で"
                           "書き出すレポートにすべて載ります）\n"),
              std::string::npos)
        << run.Err;
}

#ifndef _WIN32
// The report's folder removed while the run waits on a pipe: the merged file is still put in
// place and the run ends 4, saying so; when the merged file cannot be written either, it ends 3.
TEST_F(CliReportTest, AReportThatCannotBeWrittenEndsTheRunWithStatusFour) {
    for (const bool outputToo : {false, true}) {
        SCOPED_TRACE(outputToo ? "the output's folder removed too" : "the report's folder removed");
        TemporaryFolder logs;
        fs::create_directory(folder / "report");
        fs::create_directory(folder / "out");
        fs::remove(folder / "in3.fifo");
        ASSERT_EQ(mkfifo((folder / "in3.fifo").c_str(), 0600), 0);
        ChildOptions options;
        options.WorkingFolder = folder.Path();
        options.StderrPath = logs / "stderr";
        ChildProcess child(Cli,
                           {"--shared-station", "in1.jvt", "in2.jvt", "in3.fifo", "-o",
                            "out/line.jvt", "--report", "report/r.html"},
                           options);
        ASSERT_TRUE(FeedFifo(child, folder / "in3.fifo", ReadBytes(folder / "in3.jvt"), [&] {
            fs::remove(folder / "report");
            if (outputToo) {
                fs::remove(folder / "out");
            }
        }));
        const ChildEnd end = child.Wait();
        const std::string err = ReadMessages(logs / "stderr");
        EXPECT_EQ(end.Status, outputToo ? ExitNotWritten : ExitReportNotWritten) << err;
        EXPECT_NE(err.find("jvtmerge-cli: レポートを書き込めません\nファイル：report/r.html\n"
                           "理由：ファイルまたはフォルダーがありません\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(fs::exists(folder / "out" / "line.jvt"), !outputToo);
        fs::remove_all(folder / "out");
    }
}
#endif

} // namespace
} // namespace jvtmerge::test
