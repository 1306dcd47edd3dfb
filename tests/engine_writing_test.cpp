// Writing: train records twelve times to a line, with and without a remark, joined records, and
// the writer's buffer between the records and the sink.
#include "format/train_writer.h"
#include "merge/merge_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace jvtmerge::test {
namespace {

// "first,first+1,...,last"
std::string Times(int first, int last) {
    std::string text;
    for (int k = first; k <= last; ++k) {
        text += std::to_string(k);
        if (k != last) {
            text += ',';
        }
    }
    return text;
}

// The bytes WriteTrainRecord gives for the last down train read from `lines`.
std::string Written(const std::string& lines, int stationCount, TrainRecordRef record = {}) {
    MergeWorkspace workspace;
    std::string text = Cp932(u"[下り]\r\n");
    text.append(lines);
    EXPECT_EQ(FeedPass(workspace, 1, text), 0);
    MemorySink sink;
    TimetableWriter output(sink);
    if (record.Row == 0) {
        record.Row = workspace.Trains[Direction::Down].TrainCount;
    }
    WriteTrainRecord(output, workspace, Direction::Down, record, stationCount);
    EXPECT_TRUE(output.Flush());
    return sink.Bytes;
}

struct WrapCase {
    int StationCount;
    std::string Remark;
    std::string Expected; // after the four head fields
};

TEST(TrainRecordWriter, TwelveTimesToALineAndNeverABreakBeforeTheLast) {
    const std::vector<WrapCase> cases = {
        {0, "", "\r\n"},
        {0, "%R", ",\\\r\n\t%R\r\n"},
        {1, "", Times(1, 1) + "\r\n"},
        {12, "", Times(1, 12) + "\r\n"},
        {13, "", Times(1, 13) + "\r\n"},
        {14, "", Times(1, 12) + ",\\\r\n\t" + Times(13, 14) + "\r\n"},
        {14, "%R", Times(1, 12) + ",\\\r\n\t" + Times(13, 14) + ",\\\r\n\t%R\r\n"},
        {25, "", Times(1, 12) + ",\\\r\n\t" + Times(13, 25) + "\r\n"},
        {26, "", Times(1, 12) + ",\\\r\n\t" + Times(13, 24) + ",\\\r\n\t" + Times(25, 26) + "\r\n"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.StationCount);
        std::string record = "h1,h2,h3,h4";
        if (c.StationCount != 0) {
            record.append(",").append(Times(1, c.StationCount));
        }
        if (!c.Remark.empty()) {
            record.append(",").append(c.Remark);
        }
        std::string expected = "h1,h2,h3,h4,";
        expected.append(c.Expected);
        EXPECT_EQ(Written(record.append("\r\n"), c.StationCount), expected);
    }
}

TEST(TrainRecordWriter, CellsComeFromTheRecordAsRead) {
    // Continuations, a dropped TAB, a mark that is not the last field, the remark on a line of its
    // own, and more times than stations.
    EXPECT_EQ(Written("a,b,c,d,1,\\\r\n\t2,\\,\t\t3,\\\r\n\t%x\r\n", 5),
              "a,b,c,d,1,2,\\,\t3,,\\\r\n\t%x\r\n");
    EXPECT_EQ(Written("a,b,c,d,1,2,3,4\r\n", 2), "a,b,c,d,1,2\r\n");
    EXPECT_EQ(Written("a,b,c,d,1,\\\r\n", 3), "a,b,c,d,1,\\,\r\n");
}

TEST(TrainRecordWriter, JoinedRecordTakesTheFirstRowsHeadAndEitherRowsCells) {
    const std::string lines = "1M,a,b,c,600,,610,,\r\n1M,x,y,z,,,,,700,%via\r\n";
    EXPECT_EQ(Written(lines, 5, {1, 2}), "1M,a,b,c,600,,610,,700,\\\r\n\t%via\r\n");
    // The first row's remark wins when both have one; its cells win too.
    EXPECT_EQ(Written("1,a,b,c,1,%r\r\n2,x,y,z,9,8,%s\r\n", 2, {1, 2}),
              "1,a,b,c,1,8,\\\r\n\t%r\r\n");
}

// A record is written from its own bytes, a line's fields in runs; a joined record goes cell by
// cell through the rows' cursors. Joined with a train that has no time, a record must come out
// the same both ways, whatever its continuations, TABs, marks, remark and station count.
TEST(TrainRecordWriter, RunsOfFieldsGiveWhatTheCellsGive) {
    std::mt19937 random(932);
    const std::vector<std::string> fields = {"",      "0605", "\\",   "\t1",        "\t",
                                             "\t\t2", "%r",   "x\ty", Cp932(u"レ"), Cp932(u"表")};
    const std::vector<std::string> lineEnds = {",\\\r\n\t", ",\\\r\n", "\\\r\n\t", ",\\,\r\n\t"};
    for (int round = 0; round < 400; ++round) {
        std::string record = "1,a,b,c";
        const int lines = 1 + static_cast<int>(random() % 4);
        for (int line = 0; line < lines; ++line) {
            // An empty line would end the section.
            const int count = static_cast<int>(random() % 16) + (line == 0 ? 0 : 1);
            for (int k = 0; k < count; ++k) {
                const std::string& field = fields[random() % fields.size()];
                const bool opensLine = line != 0 && k == 0;
                record += opensLine ? (field.empty() ? "7" : field) : "," + field;
            }
            if (line + 1 < lines) {
                record += lineEnds[random() % lineEnds.size()];
            } else if (random() % 4 == 0) {
                record += ",%end";
            }
        }
        record += "\r\n";
        // A line that ends without a mark opens the next record: every train read is compared.
        MergeWorkspace workspace;
        // The train without a time comes in a section of its own, so that no record goes on into
        // it.
        const std::string header = Cp932(u"[下り]\r\n");
        ASSERT_EQ(FeedPass(workspace, 1, header + record + "\r\n" + header + "0,a,b,c\r\n"), 0);
        const int timeless = workspace.Trains[Direction::Down].TrainCount;
        for (const int stations : {0, 1, 5, 12, 13, 14, 25, 40}) {
            for (int t = 1; t < timeless; ++t) {
                SCOPED_TRACE(::testing::PrintToString(record) + " train " + std::to_string(t) +
                             " with " + std::to_string(stations));
                std::string alone;
                std::string joined;
                for (const int with : {0, timeless}) {
                    MemorySink sink;
                    TimetableWriter output(sink);
                    WriteTrainRecord(output, workspace, Direction::Down, {t, with}, stations);
                    ASSERT_TRUE(output.Flush());
                    (with == 0 ? alone : joined) = sink.Bytes;
                }
                EXPECT_EQ(alone, joined);
            }
        }
    }
}

// A row laid out as merged records are, twelve times to a line, goes out in a few copies of its
// bytes, split where the merged record's line breaks fall: whatever column it starts in, however
// long its last line, wherever its remark stands and however many stations there are, it must
// come out as its cells do, joined with a train that has no time.
TEST(TrainRecordWriter, RowsOfTwelveTimesToALineGiveWhatTheCellsGive) {
    const auto times = [](int count, int from) {
        std::string line;
        for (int k = 0; k < count; ++k) {
            if (k != 0) {
                line += ',';
            }
            line += (from + k) % 3 == 0 ? Cp932(u"レ") : std::to_string(600 + from + k);
        }
        return line;
    };
    const std::string header = Cp932(u"[下り]\r\n");
    for (const int offset : {0, 1, 2, 10, 11, 12, 13, 23}) {
        std::string stations = Cp932(u"[駅]\r\n");
        for (int k = 1; k <= offset; ++k) {
            stations.append("s").append(std::to_string(k)).append(",0\r\n");
        }
        for (const int lines : {1, 2, 3}) {
            for (const int lastTimes : {1, 2, 5, 11, 12, 13}) {
                for (const std::string_view remark : {"", ",%r", ",\\\r\n\t%r"}) {
                    std::string record = "1,a,b,c,";
                    for (int line = 1; line < lines; ++line) {
                        record += times(12, 12 * line) + ",\\\r\n\t";
                    }
                    record += times(lastTimes, 0);
                    record += remark;
                    record += "\r\n";
                    MergeWorkspace workspace;
                    ASSERT_EQ(FeedPass(workspace, 1, stations), 0);
                    ASSERT_EQ(
                        FeedPass(workspace, 2, header + record + "\r\n" + header + "0,a,b,c\r\n"),
                        0);
                    ASSERT_EQ(workspace.Trains[Direction::Down].TrainCount, 2);
                    const int total = 12 * (lines - 1) + lastTimes;
                    for (const int stationCount : {offset + total - 1, offset + total,
                                                   offset + total + 1, 12, 13, 24, 25, 40}) {
                        SCOPED_TRACE(::testing::PrintToString(record) + " from column " +
                                     std::to_string(offset + 1) + " with " +
                                     std::to_string(stationCount));
                        std::string alone;
                        std::string joined;
                        for (const int with : {0, 2}) {
                            MemorySink sink;
                            TimetableWriter output(sink);
                            WriteTrainRecord(output, workspace, Direction::Down, {1, with},
                                             stationCount);
                            ASSERT_TRUE(output.Flush());
                            (with == 0 ? alone : joined) = sink.Bytes;
                        }
                        EXPECT_EQ(alone, joined);
                    }
                }
            }
        }
    }
}

TEST(TimetableWriter, PiecesAcrossAndBeyondTheBufferReachTheSinkWholeAndInOrder) {
    MemorySink sink;
    std::string expected;
    {
        TimetableWriter output(sink);
        for (int i = 0; i < 100000; ++i) {
            const std::string piece = i % 2 == 0 ? "0605," : Cp932(u"ソ十レ,");
            output.Write(piece);
            expected += piece;
            output.Write('x');
            expected += 'x';
        }
        const std::string large(TimetableWriter::BufferBytes + 17, 'L');
        output.Write(large);
        expected += large;
        output.WriteLine("end");
        expected += "end\r\n";
        EXPECT_TRUE(output.Flush());
    }
    EXPECT_EQ(sink.Bytes, expected);
    // Each write is at most the buffer, but for the one larger piece.
    EXPECT_LE(sink.Writes, static_cast<int>(expected.size() / TimetableWriter::BufferBytes) + 3);
}

TEST(TimetableWriter, AFailedSinkIsAskedForNothingMore) {
    MemorySink sink;
    sink.FailAt = 1000;
    sink.Error = std::make_error_code(std::errc::no_space_on_device);
    TimetableWriter output(sink);
    for (int i = 0; i < 200000; ++i) {
        output.Write("0605,");
    }
    EXPECT_FALSE(output.Flush());
    EXPECT_EQ(output.Error(), std::errc::no_space_on_device);
    EXPECT_EQ(sink.Writes, 1);
    EXPECT_EQ(sink.Bytes.size(), 1000u);
}

} // namespace
} // namespace jvtmerge::test
