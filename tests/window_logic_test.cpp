// The window's shared rules without a toolkit: event sequences (pick, cancel, delete, drop,
// merge, failure) against the paths, the box texts, the status line and the boxes shown.
#include "form1_state.h"
#include "jvtmerge/output_path.h"
#include "test_support.h"
#include "window_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace jvtmerge {
namespace {

namespace fs = std::filesystem;
using test::Cp932Lines;

using test::RecordingBox;
using test::ScriptedDialog;

const std::string NorthFile = Cp932Lines({
    u"[Korvel]",
    u"北線",
    u"",
    u"[駅]",
    u"北町,1",
    u"中央,1",
    u"",
    u"[下り]",
    u"101,普通,0,0,600,605",
    u"",
    u"[上り]",
    u"102,普通,0,0,700,705",
});
const std::string SouthFile = Cp932Lines({
    u"[駅]",
    u"南口,0",
    u"",
    u"[下り]",
    u"201,普通,0,0,650",
    u"203,普通,0,0,750",
});
// Line 3 is outside any section and no header.
const std::string BrokenFile = Cp932Lines({u"[駅]", u"東,0", u"", u"謎"});
// 101's third time, in line 6, stands past the file's two stations.
const std::string LongFile = Cp932Lines({
    u"[駅]",
    u"北町,1",
    u"中央,1",
    u"",
    u"[下り]",
    u"101,普通,0,0,600,605,610",
});
// A format error in line 7, and before it a time past the file's one station in line 5.
const std::string BrokenLongFile =
    Cp932Lines({u"[駅]", u"東,0", u"", u"[下り]", u"301,x,0,0,700,705", u"", u"謎"});

enum class Step { Pick, Cancel, Drop, Leave, Delete, Merge, Create };

struct Event {
    Step What;
    Side Where = Side::Up;
    const char16_t* File = u""; // a name in the test's folder, or "" for none
    // For Drop: what the drag brings, as the view finds it.
    std::size_t Items = 1;
    DroppedItem First = DroppedItem::File;
};

// One event sequence and the state it must leave behind. Only the end state is compared, apart
// from BoxTitles, which gathers the boxes shown over the whole sequence.
struct Row {
    const char* Name;
    std::vector<Event> Events;
    const char16_t* UpSide; // names in the folder, "" for an empty path
    const char16_t* DownSide;
    const char16_t* Output;
    const char16_t* Text1;
    const char16_t* Text2;
    const char16_t* Status;    // the first line, and the second after a line end
    const char16_t* BoxTitles; // of every box shown, joined by "|"
};

const Event PickNorth{Step::Pick, Side::Up, u"north.jvt"};
const Event PickSouth{Step::Pick, Side::Down, u"south.jvt"};
const Event MergeClick{Step::Merge};
// An earlier merge's file, or one a person made, where the next merge writes.
Event Existing(const char16_t* name) {
    return {Step::Create, Side::Up, name};
}

constexpr const char16_t* PickFirst = u"上り側ファイルを選んでください";

const Row Rows[] = {
    {"nothing picked, merge does nothing", {MergeClick}, u"", u"", u"", u"", u"", PickFirst, u""},
    {"first dialog cancelled", {{Step::Cancel, Side::Up}}, u"", u"", u"", u"", u"", PickFirst, u""},
    {"up side picked: where it goes, and what is left",
     {PickNorth},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"書き出し先：north_.jvt\n次は下り側ファイルか「併合」",
     u""},
    {"an existing output is told before the merge",
     {Existing(u"north_.jvt"), PickNorth},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"書き出し先：north_.jvt\n既にあるファイルを置き換えます",
     u""},
    {"down side leaves the output path",
     {PickSouth},
     u"",
     u"south.jvt",
     u"",
     u"",
     u"south.jvt",
     PickFirst,
     u""},
    {"several dots cut at the first",
     {{Step::Pick, Side::Up, u"a.b.jvt"}},
     u"a.b.jvt",
     u"",
     u"a_.jvt",
     u"a.b.jvt",
     u"",
     u"書き出し先：a_.jvt\n次は下り側ファイルか「併合」",
     u""},
    {"no dot",
     {{Step::Pick, Side::Up, u"abc"}},
     u"abc",
     u"",
     u"abc_.jvt",
     u"abc",
     u"",
     u"書き出し先：abc_.jvt\n次は下り側ファイルか「併合」",
     u""},
    {"cancel on the other side takes nothing over",
     {PickNorth, {Step::Cancel, Side::Down}},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"書き出し先：north_.jvt\n次は下り側ファイルか「併合」",
     u""},
    {"cancel keeps the side's own choice",
     {PickNorth, PickSouth, {Step::Cancel, Side::Up}},
     u"north.jvt",
     u"south.jvt",
     u"north_.jvt",
     u"north.jvt",
     u"south.jvt",
     u"書き出し先：north_.jvt\n「併合」で作成します",
     u""},
    {"dropped files",
     {{Step::Drop, Side::Down, u"south.jvt"}, {Step::Drop, Side::Up, u"north.jvt"}},
     u"north.jvt",
     u"south.jvt",
     u"north_.jvt",
     u"north.jvt",
     u"south.jvt",
     u"書き出し先：north_.jvt\n「併合」で作成します",
     u""},
    {"two files dropped at once: refused, and the status line says why",
     {PickNorth, {Step::Drop, Side::Down, u"south.jvt", 2}},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"複数のファイルは選べません\n一つずつドロップしてください",
     u""},
    {"a folder dropped: refused",
     {{Step::Drop, Side::Up, u"", 1, DroppedItem::Folder}},
     u"",
     u"",
     u"",
     u"",
     u"",
     u"フォルダーは選べません\nファイルをドロップしてください",
     u""},
    {"no file of this computer dropped: refused",
     {{Step::Drop, Side::Down, u"", 1, DroppedItem::Other}},
     u"",
     u"",
     u"",
     u"",
     u"",
     u"ファイルではありません\nファイルをドロップしてください",
     u""},
    {"a refused drag that leaves gives the status line back",
     {PickNorth, {Step::Drop, Side::Up, u"", 3, DroppedItem::Folder}, {Step::Leave}},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"書き出し先：north_.jvt\n次は下り側ファイルか「併合」",
     u""},
    {"a refused drag, then a file dropped",
     {{Step::Drop, Side::Up, u"", 2}, {Step::Drop, Side::Up, u"north.jvt"}, {Step::Leave}},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"書き出し先：north_.jvt\n次は下り側ファイルか「併合」",
     u""},
    {"up side only merged",
     {PickNorth, MergeClick},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"作成：north_.jvt\n駅2 下り1 上り1",
     u""},
    {"both merged",
     {PickNorth, PickSouth, MergeClick},
     u"north.jvt",
     u"south.jvt",
     u"north_.jvt",
     u"north.jvt",
     u"south.jvt",
     u"作成：north_.jvt\n駅3 下り3 上り1",
     u""},
    {"merged again: the earlier merge's file is replaced, and the status line says so",
     {PickNorth, PickSouth, MergeClick, MergeClick},
     u"north.jvt",
     u"south.jvt",
     u"north_.jvt",
     u"north.jvt",
     u"south.jvt",
     u"north_.jvt を置き換えました\n駅3 下り3 上り1",
     u""},
    {"delete of the up side keeps the output path and asks for the up side",
     {PickNorth, PickSouth, MergeClick, {Step::Delete, Side::Up}},
     u"",
     u"south.jvt",
     u"north_.jvt",
     u"",
     u"south.jvt",
     PickFirst,
     u""},
    {"delete of the down side after a merge: the next merge replaces its file",
     {PickNorth, PickSouth, MergeClick, {Step::Delete, Side::Down}},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"書き出し先：north_.jvt\n既にあるファイルを置き換えます",
     u""},
    {"delete, then merge reads the up side only",
     {PickNorth, PickSouth, {Step::Delete, Side::Down}, MergeClick},
     u"north.jvt",
     u"",
     u"north_.jvt",
     u"north.jvt",
     u"",
     u"作成：north_.jvt\n駅2 下り1 上り1",
     u""},
    {"merge after deleting the up side does nothing",
     {PickNorth, {Step::Delete, Side::Up}, MergeClick},
     u"",
     u"",
     u"north_.jvt",
     u"",
     u"",
     PickFirst,
     u""},
    {"up side warning",
     {{Step::Pick, Side::Up, u"bad.jvt"}, PickSouth, MergeClick},
     u"bad.jvt",
     u"south.jvt",
     u"bad_.jvt",
     u"bad.jvt",
     u"south.jvt",
     u"警告：bad_.jvt を途中まで作成\n（上り側 4 行目、下り側は未読）",
     u"ファイル異常"},
    {"up side warning without a down side, over an existing file",
     {Existing(u"bad_.jvt"), {Step::Pick, Side::Up, u"bad.jvt"}, MergeClick},
     u"bad.jvt",
     u"",
     u"bad_.jvt",
     u"bad.jvt",
     u"",
     u"警告：bad_.jvt を途中まで置き換え\n（上り側 4 行目）",
     u"ファイル異常"},
    {"down side warning",
     {PickNorth, {Step::Pick, Side::Down, u"bad.jvt"}, MergeClick},
     u"north.jvt",
     u"bad.jvt",
     u"north_.jvt",
     u"north.jvt",
     u"bad.jvt",
     u"警告：north_.jvt を途中まで作成\n（下り側 4 行目）",
     u"ファイル異常"},
    // Times past a file's stations end no reading: the file is written whole.
    {"up side times past its stations",
     {{Step::Pick, Side::Up, u"long.jvt"}, PickSouth, MergeClick},
     u"long.jvt",
     u"south.jvt",
     u"long_.jvt",
     u"long.jvt",
     u"south.jvt",
     u"警告：long_.jvt を作成\n（上り側 6 行目に駅より後の時刻）",
     u"ファイル異常"},
    {"times past its stations, over an existing file",
     {Existing(u"long_.jvt"), {Step::Pick, Side::Up, u"long.jvt"}, MergeClick},
     u"long.jvt",
     u"",
     u"long_.jvt",
     u"long.jvt",
     u"",
     u"警告：long_.jvt を置き換え\n（上り側 6 行目に駅より後の時刻）",
     u"ファイル異常"},
    // One box for the run; the status line tells where the format error cut it.
    {"times past the stations, then a down side warning",
     {{Step::Pick, Side::Up, u"long.jvt"}, {Step::Pick, Side::Down, u"badlong.jvt"}, MergeClick},
     u"long.jvt",
     u"badlong.jvt",
     u"long_.jvt",
     u"long.jvt",
     u"badlong.jvt",
     u"警告：long_.jvt を途中まで作成\n（下り側 7 行目）",
     u"ファイル異常"},
    {"times past the stations, then a failure",
     {{Step::Pick, Side::Up, u"long.jvt"}, {Step::Pick, Side::Down, u"missing.jvt"}, MergeClick},
     u"long.jvt",
     u"missing.jvt",
     u"long_.jvt",
     u"long.jvt",
     u"missing.jvt",
     u"併合できませんでした\n下り側ファイルがありません",
     u"読み込みエラー"},
    {"missing up side",
     {{Step::Pick, Side::Up, u"missing.jvt"}, MergeClick},
     u"missing.jvt",
     u"",
     u"missing_.jvt",
     u"missing.jvt",
     u"",
     u"併合できませんでした\n上り側ファイルがありません",
     u"読み込みエラー"},
    {"a file in UTF-8",
     {{Step::Pick, Side::Up, u"utf8.jvt"}, MergeClick},
     u"utf8.jvt",
     u"",
     u"utf8_.jvt",
     u"utf8.jvt",
     u"",
     u"併合できませんでした\n上り側は UTF-8 のようです",
     u"文字コードエラー"},
    // An earlier merged file is a timetable like any other, but the merge would replace it.
    {"the output picked as the down side",
     {Existing(u"north_.jvt"), PickNorth, {Step::Pick, Side::Down, u"north_.jvt"}},
     u"north.jvt",
     u"north_.jvt",
     u"north_.jvt",
     u"north.jvt",
     u"north_.jvt",
     u"書き出せません：north_.jvt\n下り側と同じファイルです",
     u""},
    {"the output picked as the down side, merged: refused, and not as a write error",
     {Existing(u"north_.jvt"), {Step::Pick, Side::Down, u"north_.jvt"}, PickNorth, MergeClick},
     u"north.jvt",
     u"north_.jvt",
     u"north_.jvt",
     u"north.jvt",
     u"north_.jvt",
     u"併合できませんでした\n下り側と同じファイルです",
     u"書き出し中止"},
    {"a failure, then a pick: the status follows the state",
     {{Step::Pick, Side::Up, u"missing.jvt"}, MergeClick, PickSouth},
     u"missing.jvt",
     u"south.jvt",
     u"missing_.jvt",
     u"missing.jvt",
     u"south.jvt",
     u"書き出し先：missing_.jvt\n「併合」で作成します",
     u"読み込みエラー"},
};

class WindowLogicFixture : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    ScriptedDialog dialog;
    RecordingBox box;
    Form1State state{dialog, box};
};

class WindowLogicTest : public WindowLogicFixture, public ::testing::WithParamInterface<Row> {
protected:
    WindowLogicTest() {
        test::WriteBytes(folder / "north.jvt", NorthFile);
        test::WriteBytes(folder / "a.b.jvt", NorthFile);
        test::WriteBytes(folder / "abc", NorthFile);
        test::WriteBytes(folder / "south.jvt", SouthFile);
        test::WriteBytes(folder / "bad.jvt", BrokenFile);
        test::WriteBytes(folder / "long.jvt", LongFile);
        test::WriteBytes(folder / "utf8.jvt", "[駅]\r\n表町,1\r\n");
        test::WriteBytes(folder / "badlong.jvt", BrokenLongFile);
    }

    // An empty name has to give an empty path. Joined to the folder it would give the folder
    // itself, and the rows that expect no path at all would fail.
    std::u16string PathOf(const char16_t* name) const {
        const std::u16string_view text(name);
        return text.empty() ? std::u16string() : (folder.Path() / fs::path(text)).u16string();
    }
};

TEST_P(WindowLogicTest, EventSequence) {
    const Row& row = GetParam();
    for (const Event& event : row.Events) {
        switch (event.What) {
        case Step::Pick:
            dialog.Choose(PathOf(event.File));
            state.SelectFile(event.Where);
            break;
        case Step::Cancel:
            dialog.Cancel();
            state.SelectFile(event.Where);
            break;
        case Step::Drop:
            // As both windows decide, from what the drag brings.
            if (TakesDrop(event.Items, event.First)) {
                state.TakeFile(event.Where, PathOf(event.File), event.File);
            } else {
                state.RefuseDrop(event.Items, event.First);
            }
            break;
        case Step::Leave:
            state.DragLeft();
            break;
        case Step::Create:
            test::WriteBytes(PathOf(event.File), SouthFile);
            break;
        case Step::Delete:
            state.DeleteKey(event.Where);
            break;
        case Step::Merge:
            state.Merge();
            break;
        }
    }
    EXPECT_EQ(state.UpSidePath(), PathOf(row.UpSide));
    EXPECT_EQ(state.DownSidePath(), PathOf(row.DownSide));
    EXPECT_EQ(state.OutputPath(), PathOf(row.Output));
    EXPECT_EQ(state.BoxText(Side::Up), row.Text1);
    EXPECT_EQ(state.BoxText(Side::Down), row.Text2);
    EXPECT_EQ(state.BoxToolTip(Side::Up), state.UpSidePath());
    EXPECT_EQ(state.BoxToolTip(Side::Down), state.DownSidePath());
    const StatusText& status = state.Status();
    EXPECT_EQ(status.Before + status.Name + status.After +
                  (status.SecondLine.empty() ? u"" : u"\n" + status.SecondLine),
              row.Status);
    // The tool tip names the file in full whenever the line names it.
    if (!status.Name.empty()) {
        EXPECT_NE(status.ToolTip.find(state.OutputPath()), std::u16string::npos);
    }
    std::u16string titles;
    for (const BoxMessage& shown : box.Shown) {
        titles += (titles.empty() ? u"" : u"|") + shown.Title;
    }
    EXPECT_EQ(titles, row.BoxTitles);
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowLogicTest, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, and the names must be unique. "no dot" becomes
                             // "no_dot", so two row names that differ only in punctuation would
                             // collide.
                             std::string name;
                             for (const char c : std::string_view(row.param.Name)) {
                                 // The cast is needed because std::isalnum is undefined for a
                                 // negative char.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_F(WindowLogicFixture, EachPickerSetsTheDialogsProperties) {
    state.SelectFile(Side::Up);
    state.SelectFile(Side::Down);
    ASSERT_EQ(dialog.Calls.size(), 2u);
    EXPECT_EQ(dialog.Calls[0].DialogTitle, u"上り側ファイルの選択");
    EXPECT_EQ(dialog.Calls[1].DialogTitle, u"下り側ファイルの選択");
    for (const ScriptedDialog::Call& call : dialog.Calls) {
        EXPECT_EQ(call.Flags, 4);
        EXPECT_EQ(call.Filter, u"jvtデータ (*.jvt)|*.jvt|すべてのファイル(*.*)|*.*");
        EXPECT_EQ(call.DefaultExt, u".jvt");
    }
}

TEST_F(WindowLogicFixture, TheWarningBoxShowsTheFileTheLineAndTheSide) {
    test::WriteBytes(folder / "bad.jvt", BrokenFile);
    state.TakeFile(Side::Up, (folder / "bad.jvt").u16string(), u"bad.jvt");
    state.Merge();
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Title, u"ファイル異常");
    EXPECT_EQ(box.Shown[0].Text, u"上り側ファイルが異常です");
    EXPECT_NE(box.Shown[0].Detail.find((folder / "bad.jvt").u16string()), std::u16string::npos);
    EXPECT_NE(box.Shown[0].Detail.find(u"4 行目：謎"), std::u16string::npos);
    // The partial file is still written.
    EXPECT_TRUE(fs::is_regular_file(folder / "bad_.jvt"));
}

// The one box of a run shows the first warning met and how many more there were; the status
// line's tool tip tells each time past a file's stations.
TEST_F(WindowLogicFixture, TheOneBoxShowsTheFirstWarningAndHowManyMore) {
    test::WriteBytes(folder / "long.jvt", LongFile);
    test::WriteBytes(folder / "badlong.jvt", BrokenLongFile);
    state.TakeFile(Side::Up, (folder / "long.jvt").u16string(), u"long.jvt");
    state.TakeFile(Side::Down, (folder / "badlong.jvt").u16string(), u"badlong.jvt");
    state.Merge();
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Text, u"上り側ファイルが異常です");
    const std::u16string& detail = box.Shown[0].Detail;
    EXPECT_NE(detail.find(u"6 行目：101,普通,0,0,600,605,610\n理由：このファイルの駅の数（2）"),
              std::u16string::npos)
        << test::Utf8Of(detail);
    EXPECT_TRUE(detail.ends_with(u"\n\nほかに 2 件の警告があります")) << test::Utf8Of(detail);
    const std::u16string& toolTip = state.Status().ToolTip;
    EXPECT_NE(toolTip.find(u"\n上り側 6 行目から、駅より後の時刻が 1 個あります"),
              std::u16string::npos)
        << test::Utf8Of(toolTip);
    EXPECT_NE(toolTip.find(u"\n下り側 5 行目から、駅より後の時刻が 1 個あります"),
              std::u16string::npos)
        << test::Utf8Of(toolTip);

    // Alone, the warning has no count; a failure after it has one.
    box.Shown.clear();
    state.DeleteKey(Side::Down);
    state.Merge();
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Detail.find(u"ほかに"), std::u16string::npos);
    box.Shown.clear();
    state.TakeFile(Side::Down, (folder / "missing.jvt").u16string(), u"missing.jvt");
    state.Merge();
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Text, u"下り側ファイルを読み込めません");
    EXPECT_TRUE(box.Shown[0].Detail.ends_with(u"\n\nほかに 1 件の警告があります"));
}

TEST_F(WindowLogicFixture, TheDecodeFailureCarriesTheUtf8Hint) {
    test::WriteBytes(folder / "utf8.jvt", "[駅]\r\n表町,1\r\n");
    state.TakeFile(Side::Up, (folder / "utf8.jvt").u16string(), u"utf8.jvt");
    state.Merge();
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Title, u"文字コードエラー");
    EXPECT_NE(box.Shown[0].Detail.find(u"UTF-8 で保存されているようです"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(folder / "utf8_.jvt"));
    EXPECT_EQ(state.Status().Before, u"併合できませんでした");
    EXPECT_NE(state.Status().ToolTip.find(u"UTF-8"), std::u16string::npos);
}

// Every character one unit wide, "…" too.
int UnitWidth(std::u16string_view text) {
    // Counts UTF-16 units, so a character outside the basic plane is two wide. The surrogate rows
    // below are worked out with that width.
    return static_cast<int>(text.size());
}

// Room is in the units of UnitWidth and may be zero or negative.
struct ElideRow {
    bool Middle; // ElideMiddle, else ElideEnd
    const char16_t* Text;
    int Room;
    const char16_t* Expected;
};

TEST(Elide, KeepsWhatFitsAroundAnEllipsis) {
    // In the middle form the ellipsis costs one unit and the tail gets the odd one. Room 8 leaves
    // 7 units, 3 for "abc" and 4 for ".jvt"; room 9 leaves 8, split 4 and 4. A text that isn't
    // empty shrinks to "…" at the least, even where that is wider than the room, while an empty
    // text stays empty.
    const ElideRow rows[] = {
        {true, u"north.jvt", 9, u"north.jvt"},
        {true, u"north.jvt", 20, u"north.jvt"},
        {true, u"abcdefghij.jvt", 9, u"abcd….jvt"},
        {true, u"abcdefghij.jvt", 8, u"abc….jvt"},
        {true, u"abcdefghij.jvt", 1, u"…"},
        {true, u"abcdefghij.jvt", 0, u"…"},
        {true, u"", 0, u""},
        // Less than no room, as a status line whose fixed texts already overflow it leaves.
        {true, u"", -5, u""},
        {true, u"abc", -5, u"…"},
        // A pair of surrogates is kept or dropped whole.
        {true, u"ab\U0001F600cd\U0001F600ef", 7, u"ab…\U0001F600ef"},
        {false, u"north.jvt", 9, u"north.jvt"},
        {false, u"abcdefghij", 5, u"abcd…"},
        {false, u"abcdefghij", 1, u"…"},
        {false, u"abc", -5, u"…"},
        {false, u"", -5, u""},
        {false, u"abc\U0001F600def", 5, u"abc…"},
        {false, u"abc\U0001F600def", 6, u"abc\U0001F600…"},
        // No space is left hanging before the ellipsis.
        {false, u"ab cd", 4, u"ab…"},
    };
    for (const ElideRow& row : rows) {
        const std::u16string shown = row.Middle ? ElideMiddle(row.Text, row.Room, UnitWidth)
                                                : ElideEnd(row.Text, row.Room, UnitWidth);
        EXPECT_EQ(shown, row.Expected)
            << (row.Middle ? "middle " : "end ") << test::Utf8Of(row.Text) << " " << row.Room;
    }
}

// One status, the room for each of its lines, and the two lines that should be drawn.
struct ShownStatusRow {
    const char* Name;
    StatusText Status;
    int Room;
    StatusLines Expected;
};

// The one rule both windows draw the status line by, with every character one unit wide: the
// file name loses its middle first, and no line is ever cut off at the edge.
TEST(StatusText, FitsEachLineIntoTheRoom) {
    // The fixed texts are taken off the room first and the name gets the rest. With room 14,
    // "書き出し先：" uses 6 and leaves 8, hence "abc….jvt". With room 18, the 3 units before and 8 after
    // the name leave 7, hence "abc…jvt". With room 8 those 11 units already overflow, so the name
    // becomes "…" and the whole line is then cut at its end.
    const ShownStatusRow rows[] = {
        {"fits",
         {u"作成：", u"north_.jvt", u"", u"駅7 下り3 上り3", {}},
         16,
         {u"作成：north_.jvt", u"駅7 下り3 上り3"}},
        {"the name loses its middle",
         {u"書き出し先：", u"abcdefghij_.jvt", u"", u"", {}},
         14,
         {u"書き出し先：abc….jvt", u""}},
        {"around the name",
         {u"警告：", u"abcdefghij_.jvt", u" を途中まで作成", u"（上り側 1 行目）", {}},
         18,
         {u"警告：abc…jvt を途中まで作成", u"（上り側 1 行目）"}},
        {"a long reason ends in an ellipsis",
         {u"併合できませんでした",
          u"",
          u"",
          u"上り側ファイルはコードページ 932 のテキストではありません",
          {}},
         16,
         {u"併合できませんでした", u"上り側ファイルはコードページ…"}},
        {"the fixed text alone is too wide",
         {u"警告：", u"north_.jvt", u" を途中まで作成", u"", {}},
         8,
         {u"警告：… を途…", u""}},
    };
    for (const ShownStatusRow& row : rows) {
        const StatusLines shown = row.Status.Shown(row.Room, UnitWidth);
        EXPECT_TRUE(shown == row.Expected)
            << row.Name << ": " << test::Utf8Of(shown.First) << " / " << test::Utf8Of(shown.Second);
        // Checks the width apart from the expected text, so that a row with a wrongly counted
        // expectation is caught as well.
        EXPECT_LE(UnitWidth(shown.First), row.Room) << row.Name;
        EXPECT_LE(UnitWidth(shown.Second), row.Room) << row.Name;
    }
}

TEST_F(WindowLogicFixture, TheBoxTextLosesItsMiddle) {
    state.TakeFile(Side::Up, (folder / "abcdefghij.jvt").u16string(), u"abcdefghij.jvt");
    EXPECT_EQ(state.ShownBoxText(Side::Up, 9, UnitWidth), u"abcd….jvt");
    EXPECT_EQ(state.ShownBoxText(Side::Up, 20, UnitWidth), u"abcdefghij.jvt");
    EXPECT_EQ(state.ShownBoxText(Side::Down, 9, UnitWidth), u"");
}

// Full-width characters two units wide, the rest one, as a Japanese font draws them.
int FullWidth(std::u16string_view text) {
    int units = 0;
    for (const char16_t c : text) {
        units += c >= 0x1100 && !(c >= 0xFF61 && c <= 0xFF9F) ? 2 : 1;
    }
    return units;
}

// Two names alike at their start and their end: where the boxes would show them alike, each
// shows the part where they differ.
TEST_F(WindowLogicFixture, TwoNamesNeverLookTheSame) {
    const struct {
        const char16_t* Up;
        const char16_t* Down;
        const char16_t* ShownUp;
        const char16_t* ShownDown;
    } rows[] = {
        // Cut in the middle alike: kept apart where they differ.
        {u"函館本線_2026年3月改正_区間A_確認済み.jvt", u"函館本線_2026年3月改正_区間B_確認済み.jvt",
         u"…改正_区間A_確認済み.…", u"…改正_区間B_確認済み.…"},
        // One name longer than the other where they part.
        {u"とても長い名前の時刻表ファイル_第1版_確認済み.jvt",
         u"とても長い名前の時刻表ファイル_第1版追補_確認済み.jvt", u"…イル_第1版_確認済み.…",
         u"…_第1版追補_確認済み…"},
        // Cut apart already, or whole: as ElideMiddle cuts them.
        {u"とても長い名前の時刻表ファイルA.jvt", u"とても長い名前の時刻表ファイルB.jvt",
         u"とても長い名…イルA.jvt", u"とても長い名…イルB.jvt"},
        {u"北線.jvt", u"南線.jvt", u"北線.jvt", u"南線.jvt"},
        // The same name twice: the same text twice, there being nothing to tell apart.
        {u"函館本線_2026年3月改正_区間A_確認済み.jvt", u"函館本線_2026年3月改正_区間A_確認済み.jvt",
         u"函館本線_20…認済み.jvt", u"函館本線_20…認済み.jvt"},
    };
    for (const auto& row : rows) {
        Form1State fresh{dialog, box};
        fresh.TakeFile(Side::Up, (folder / "a" / fs::path(std::u16string_view(row.Up))).u16string(),
                       row.Up);
        fresh.TakeFile(Side::Down,
                       (folder / "b" / fs::path(std::u16string_view(row.Down))).u16string(),
                       row.Down);
        const int room = 24; // twelve full-width characters
        EXPECT_EQ(fresh.ShownBoxText(Side::Up, room, FullWidth), row.ShownUp)
            << test::Utf8Of(fresh.ShownBoxText(Side::Up, room, FullWidth));
        EXPECT_EQ(fresh.ShownBoxText(Side::Down, room, FullWidth), row.ShownDown)
            << test::Utf8Of(fresh.ShownBoxText(Side::Down, room, FullWidth));
        EXPECT_LE(FullWidth(fresh.ShownBoxText(Side::Up, room, FullWidth)), room);
        EXPECT_LE(FullWidth(fresh.ShownBoxText(Side::Down, room, FullWidth)), room);
        // The tool tips keep the whole paths.
        EXPECT_TRUE(fresh.BoxToolTip(Side::Up).ends_with(row.Up));
        EXPECT_TRUE(fresh.BoxToolTip(Side::Down).ends_with(row.Down));
    }
}

struct BreakRow {
    const char16_t* Text;
    int Room; // in FullWidth's units
    const char16_t* Broken;
};

TEST(BreakLines, BreaksWhereJapaneseBreaks) {
    const BreakRow rows[] = {
        // Short enough: as it is.
        {u"上り側ファイルが異常です", 40, u"上り側ファイルが異常です"},
        // After 、 and 。, before a parenthesis, and where a phrase begins after kana.
        {u"見出しの来るところに空行があります（ファイルが空行で始まっているか、セクションの後に空"
         u"行が二つ続いています）",
         40,
         u"見出しの来るところに空行があります\n（ファイルが空行で始まっているか、\nセクションの後"
         u"に空行が二つ続いています）"},
        // Never inside a word ("ありません", "出力ファイル") nor a bracketed name.
        {u"セクションの外の行が見出し（[Korvel]、[駅]、[線種]、[下り]、[上り]）ではありません", 30,
         u"セクションの外の行が見出し\n（[Korvel]、[駅]、[線種]、\n[下り]、[上り]）ではありません"},
        {u"理由：入力ファイルは上書きしません", 20, u"理由：入力ファイルは\n上書きしません"},
        // Nor inside a word of kanji and kana.
        {u"下り側には別のファイルを選ぶか、上り側ファイルを選び直してください", 30,
         u"下り側には別のファイルを\n選ぶか、上り側ファイルを\n選び直してください"},
        {u"書き出し先の名前は上り側ファイルの名前から決まります。", 24,
         u"書き出し先の名前は\n上り側ファイルの名前から\n決まります。"},
        // Nor between a number and what it counts, nor inside a number.
        {u"ファイルの大きさが上限の 4,294,967,295 バイトを超えます", 30,
         u"ファイルの大きさが上限の\n4,294,967,295 バイトを超えます"},
        {u"3 行目：12 本目の列車です", 16, u"3 行目：\n12 本目の\n列車です"},
        // A path only after a separator; the space where a line breaks gives way.
        {u"ファイル：/home/鈴木/時刻表/函館本線/区間A/確認済み.jvt", 30,
         u"ファイル：/home/鈴木/時刻表/\n函館本線/区間A/確認済み.jvt"},
        // A file's name longer than a line: after a "_" or "-" in it.
        {u"ファイル：/home/a/函館本線_2026年3月改正_区間A_確認済み.jvt", 32,
         u"ファイル：/home/a/\n函館本線_2026年3月改正_区間A_\n確認済み.jvt"},
        {u"ファイル：C:\\Users\\鈴木\\時刻表\\函館本線\\区間A.jvt", 30,
         u"ファイル：C:\\Users\\鈴木\\\n時刻表\\函館本線\\区間A.jvt"},
        // A line of a file breaks after its commas.
        {u"3 行目：101,普通,0,0,600,605,610,615,620,625,630", 24,
         u"3 行目：101,普通,0,0,\n600,605,610,615,620,625,\n630"},
        // Inside a word only where nothing else fits, and still by the marks' rule.
        {u"空行でなければなりません）", 24, u"空行でなければなりませ\nん）"},
        // No place to break: after the last character that fits.
        {u"abcdefghijklmnopqrstuvwxyz", 10, u"abcdefghij\nklmnopqrst\nuvwxyz"},
        // Line ends already there stay.
        {u"上り側ファイルが異常です\n\nほかに 2 件", 40,
         u"上り側ファイルが異常です\n\nほかに 2 件"},
    };
    for (const BreakRow& row : rows) {
        EXPECT_EQ(BreakLines(row.Text, row.Room, FullWidth), row.Broken)
            << test::Utf8Of(BreakLines(row.Text, row.Room, FullWidth));
    }
}

// What the lines of `broken`, which BreakLines made of `text` `room` wide, must hold: each fits,
// nothing is lost, and every break stands where a Japanese line may break.
testing::AssertionResult BrokenByTheRules(const std::u16string& text, const std::u16string& broken,
                                          int room) {
    std::u16string rejoined;
    std::u16string spaceless;
    for (const char16_t c : broken) {
        if (c != u'\n' && c != u' ') {
            rejoined += c;
        }
    }
    for (const char16_t c : text) {
        if (c != u'\n' && c != u' ') {
            spaceless += c;
        }
    }
    if (rejoined != spaceless) {
        return testing::AssertionFailure() << "lost or changed: " << test::Utf8Of(broken);
    }
    const std::u16string_view noStart = u"、。）」";
    const std::u16string_view noEnd = u"（「";
    std::size_t start = 0;
    while (start <= broken.size()) {
        const std::size_t end = std::min(broken.find(u'\n', start), broken.size());
        const std::u16string line = broken.substr(start, end - start);
        if (FullWidth(line) > room && line.size() > 1) {
            return testing::AssertionFailure() << "too wide: " << test::Utf8Of(line);
        }
        if (!line.empty() && noStart.find(line.front()) != std::u16string_view::npos) {
            return testing::AssertionFailure() << "begins with its mark: " << test::Utf8Of(line);
        }
        if (!line.empty() && noEnd.find(line.back()) != std::u16string_view::npos) {
            return testing::AssertionFailure() << "ends with its mark: " << test::Utf8Of(line);
        }
        // Never inside a bracketed name.
        if (std::count(line.begin(), line.end(), u'[') !=
                std::count(line.begin(), line.end(), u']') ||
            std::count(line.begin(), line.end(), u'「') !=
                std::count(line.begin(), line.end(), u'」')) {
            return testing::AssertionFailure() << "a name broken: " << test::Utf8Of(line);
        }
        start = end + 1;
    }
    return testing::AssertionSuccess();
}

// Every text a box can show, in the window's words, broken at widths of a wide and of a narrow
// screen: nothing lost, and no line breaks a word, a name or a Japanese rule of line breaking.
// The windows' tests do the same in their fonts.
TEST(BreakLines, KeepsTheRulesInEveryBoxText) {
    std::size_t texts = 0;
    ForEveryProblem([&](const MergeProblem& given) {
        MergeProblem problem = given;
        problem.File = fs::path(u"/home/鈴木/時刻表/函館本線_2026年3月改正_区間A_確認済み.jvt");
        const MergeMessage message = RenderMessage(problem, Audience::Window);
        for (const std::string& text : {message.Text, message.Detail}) {
            const std::u16string whole = Utf16FromUtf8(text);
            for (const int room : {24, 40, 60}) {
                EXPECT_TRUE(BrokenByTheRules(whole, BreakLines(whole, room, FullWidth), room))
                    << text;
            }
        }
        ++texts;
    });
    EXPECT_GT(texts, 100u);
}

// Each kind of problem, and each value its words depend on, has words for the status line that
// name the input's side where it matters.
TEST(RenderBrief, GivesEveryProblemItsFewWords) {
    ForEveryProblem([](const MergeProblem& problem) {
        const std::u16string brief = Utf16FromUtf8(RenderBrief(problem));
        if (problem.What == ProblemKind::None) {
            EXPECT_EQ(brief, u"");
            return;
        }
        const MergeMessage message = RenderMessage(problem);
        EXPECT_FALSE(brief.empty()) << message.Text;
        // About 16 full-width characters: the windows' tests measure them in their fonts.
        EXPECT_LE(FullWidth(brief), 32) << test::Utf8Of(brief);
        const bool aboutAnInput = problem.What == ProblemKind::FormatWarning ||
                                  problem.What == ProblemKind::InputUnreadable ||
                                  problem.What == ProblemKind::InputNotCp932 ||
                                  problem.What == ProblemKind::TimesPastStations ||
                                  (problem.What == ProblemKind::OutputRefused &&
                                   problem.Refusal == OutputRefusal::SameAsInput);
        if (aboutAnInput) {
            EXPECT_TRUE(brief.starts_with(Utf16FromUtf8(SideName(problem.Where.FileSide()))))
                << test::Utf8Of(brief);
        }
    });
    MergeProblem problem;
    problem.What = ProblemKind::CapacityPassed;
    problem.Limit = LimitKind::Stations;
    EXPECT_EQ(RenderBrief(problem), "駅が合計で 500 を超えます");
    problem = {};
    problem.What = ProblemKind::InputNotCp932;
    problem.Where = RunFile::Input(1);
    problem.LooksLikeUtf8 = true;
    EXPECT_EQ(RenderBrief(problem), "下り側は UTF-8 のようです");
}

// The earlier merged file picked as an input: the window's box advises what the window can do,
// the command line's what it can (it has -o); neither is titled as a write error.
TEST(RenderMessage, AdvisesEachFrontEndWhatItCanDo) {
    MergeProblem problem;
    problem.What = ProblemKind::OutputRefused;
    problem.Refusal = OutputRefusal::SameAsInput;
    problem.Where = RunFile::Input(1);
    problem.InputCount = 2;
    problem.File = "north_.jvt";
    const MergeMessage window = RenderMessage(problem, Audience::Window);
    const MergeMessage cli = RenderMessage(problem, Audience::CommandLine);
    EXPECT_EQ(window.Title, "書き出し中止");
    EXPECT_EQ(window.Text, "出力ファイルが下り側ファイルと同じです");
    EXPECT_EQ(window.Detail, "ファイル：north_.jvt\n理由：入力ファイルは上書きしません\n"
                             "書き出し先の名前は上り側ファイルの名前から決まります。"
                             "下り側には別のファイルを選ぶか、上り側ファイルを選び直してください");
    EXPECT_EQ(cli.Detail, "ファイル：north_.jvt\n理由：入力ファイルは上書きしません（別の名前の出力"
                          "ファイルを指定してください）");
    problem.Where = RunFile::Input(0);
    EXPECT_TRUE(RenderMessage(problem, Audience::Window)
                    .Detail.ends_with("。別の上り側ファイルを選んでください"));
    problem.Refusal = OutputRefusal::ReadOnly;
    EXPECT_EQ(RenderMessage(problem, Audience::Window).Title, "書き出し中止");
    problem.What = ProblemKind::OutputUnwritable;
    problem.Refusal = OutputRefusal::None;
    problem.SystemError = std::make_error_code(std::errc::no_space_on_device);
    EXPECT_EQ(RenderMessage(problem, Audience::Window).Title, "書き込みエラー");
}

// Expected lists the checked state of Check1, Check2 and Check3, and then whether Check3 is
// enabled.
struct OrderingRow {
    const char* Name;
    std::vector<std::pair<OrderingBox, bool>> Clicks; // each box and whether it is now checked
    OrderingBoxes Expected;
};

// The form shows the boxes disabled; were they enabled, Check2 would rule Check3.
TEST_F(WindowLogicFixture, Check2RulesCheck3) {
    using enum OrderingBox;
    const OrderingRow rows[] = {
        {"at start", {}, {false, false, false, false}},
        {"Check2 checked enables Check3", {{Check2, true}}, {false, true, false, true}},
        {"Check3 checked", {{Check2, true}, {Check3, true}}, {false, true, true, true}},
        {"Check2 unchecked unchecks and disables Check3",
         {{Check2, true}, {Check3, true}, {Check2, false}},
         {false, false, false, false}},
        {"Check1 is its own",
         {{Check1, true}, {Check2, true}, {Check2, false}},
         {true, false, false, false}},
    };
    for (const OrderingRow& row : rows) {
        Form1State fresh{dialog, box};
        for (const auto& [which, checked] : row.Clicks) {
            fresh.CheckClick(which, checked);
        }
        EXPECT_EQ(fresh.Ordering(), row.Expected) << row.Name;
    }
}

TEST(FileNameOf, TakesTheNameAfterTheLastSeparator) {
    EXPECT_EQ(FileNameOf(u"/t/北線.jvt"), u"北線.jvt");
    EXPECT_EQ(FileNameOf(u"north.jvt"), u"north.jvt");
    // A path that ends in a separator has no name, and the result is empty instead of the last
    // folder.
    EXPECT_EQ(FileNameOf(u"/t/"), u"");
#ifdef _WIN32
    // Windows takes both separators, so the later of the two counts. Elsewhere a backslash is an
    // ordinary character of a file name and has to stay in it.
    EXPECT_EQ(FileNameOf(u"C:\\t\\a/b.jvt"), u"b.jvt");
    EXPECT_EQ(FileNameOf(u"C:\\t\\north.jvt"), u"north.jvt");
#else
    EXPECT_EQ(FileNameOf(u"/t/a\\b.jvt"), u"a\\b.jvt");
#endif
}

// Each range of the categories Cc, Cf, Zl and Zp at its first and last character, and the
// neighbours that are none of them (a space, a mark, an unassigned code point, a variation
// selector) beside them.
struct ShownCharacter {
    char32_t Character;
    bool Replaced;
};

const ShownCharacter ShownCharacters[] = {
    {0x0000, true},    {0x0009, true},   {0x000A, true},   {0x001B, true},   {0x001F, true},
    {0x0020, false},   {0x007E, false},  {0x007F, true},   {0x0085, true},   {0x009F, true},
    {0x00A0, false},   {0x00AC, false},  {0x00AD, true},   {0x00AE, false},  {0x05FF, false},
    {0x0600, true},    {0x0605, true},   {0x0606, false},  {0x061B, false},  {0x061C, true},
    {0x061D, false},   {0x06DD, true},   {0x070F, true},   {0x0890, true},   {0x0891, true},
    {0x08E2, true},    {0x180D, false},  {0x180E, true},   {0x180F, false},  {0x200A, false},
    {0x200B, true},    {0x200C, true},   {0x200D, true},   {0x200E, true},   {0x200F, true},
    {0x2010, false},   {0x2027, false},  {0x2028, true},   {0x2029, true},   {0x202A, true},
    {0x202D, true},    {0x202E, true},   {0x202F, false},  {0x205F, false},  {0x2060, true},
    {0x2064, true},    {0x2065, false},  {0x2066, true},   {0x2069, true},   {0x206F, true},
    {0x2070, false},   {0x3000, false},  {0x5317, false},  {0xFEFE, false},  {0xFEFF, true},
    {0xFFF8, false},   {0xFFF9, true},   {0xFFFB, true},   {0xFFFC, false},  {0xFFFD, false},
    {0x110BD, true},   {0x110CD, true},  {0x1342F, false}, {0x13430, true},  {0x1343F, true},
    {0x13440, false},  {0x1BCA0, true},  {0x1BCA3, true},  {0x1D172, false}, {0x1D173, true},
    {0x1D17A, true},   {0x1D17B, false}, {0x1F600, false}, {0xE0000, false}, {0xE0001, true},
    {0xE0002, false},  {0xE0020, true},  {0xE007F, true},  {0xE0080, false}, {0xE0100, false},
    {0x10FFFF, false},
};

std::string Utf8Character(char32_t c) {
    std::u16string units;
    if (c >= 0x10000) {
        units = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                 static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    } else {
        units = {static_cast<char16_t>(c)};
    }
    // Code point 0 has no UTF-8 of its own in a std::string built from a C string.
    return c == 0 ? std::string(1, '\0') : test::Utf8Of(units);
}

TEST(ShownText, ShowsEveryControlFormatAndSeparatorCharacterAsTheReplacementCharacter) {
    for (const ShownCharacter& row : ShownCharacters) {
        const std::string utf8 = std::string("a").append(Utf8Character(row.Character)).append("b");
        const std::u16string utf16 = Utf16FromUtf8(utf8);
        const std::string replaced = row.Replaced ? "a\xEF\xBF\xBD"
                                                    "b"
                                                  : utf8;
        EXPECT_EQ(ShownText(utf8), replaced) << std::hex << static_cast<unsigned>(row.Character);
        EXPECT_EQ(ShownText(utf16), Utf16FromUtf8(replaced))
            << std::hex << static_cast<unsigned>(row.Character);
    }
    // A surrogate without its partner is shown as one U+FFFD; a pair stays whole.
    EXPECT_EQ(ShownText(std::u16string_view(u"a\xD83Dz")), u"a\uFFFDz");
    EXPECT_EQ(ShownText(std::u16string_view(u"a\xDE00z")), u"a\uFFFDz");
    EXPECT_EQ(ShownText(std::u16string_view(u"\xD83D")), u"\uFFFD");
    EXPECT_EQ(ShownText(std::u16string_view(u"\U0001F600")), u"\U0001F600");
    // A message shows a file's line with its TABs, which start its continuation lines; the
    // file's name gets none.
    MergeProblem problem;
    problem.What = ProblemKind::FormatWarning;
    problem.Where = RunFile::Input(0);
    problem.File = fs::path(u"a\tb\u202E.jvt");
    problem.LineNumber = 2;
    problem.Line = "\t%x\u2066";
    EXPECT_NE(
        RenderMessage(problem).Detail.find("ファイル：a\uFFFDb\uFFFD.jvt\n2 行目：\t%x\uFFFD"),
        std::string::npos)
        << RenderMessage(problem).Detail;
}

// A name that would reorder or break the text around it, as a user may have named a file: every
// name the window shows (the boxes, their tool tips, the status line and its tool tip) shows the
// character as U+FFFD, before and after a merge, while the file itself is found and written under
// its own name.
TEST_F(WindowLogicFixture, ANameShowsItsFormatAndControlCharactersAsTheReplacementCharacter) {
    const std::u16string names[] = {
        u"北\u202E"
        u"gpj.jvt",
        u"a\u200Bb.jvt",
        u"a\u200F\u200Eb.jvt",
        u"a\u2066b\u2069.jvt",
        u"\uFEFF"
        u"a.jvt",
        u"a\u00ADb.jvt",
        u"a\u061Cb.jvt",
        u"a\u180Eb.jvt",
        u"a\u2028b\u2029.jvt",
        u"a\U000E0041b.jvt",
#ifndef _WIN32
        u"a\tb\u001B[2J.jvt",
        u"a\u0085b.jvt",
#endif
    };
    for (const std::u16string& name : names) {
        SCOPED_TRACE(test::Utf8Of(name));
        const std::u16string shown = ShownText(std::u16string_view(name));
        ASSERT_NE(shown, name);
        const std::u16string shownOutput = ShownText(std::u16string_view(
            DeriveOutputPath(std::u16string_view(name), std::u16string_view(name))));
        const fs::path path = folder.Path() / name;
        test::WriteBytes(path, NorthFile);
        state.TakeFile(Side::Up, path.u16string(), name);
        state.TakeFile(Side::Down, path.u16string(), name);
        EXPECT_EQ(state.BoxText(Side::Up), shown);
        EXPECT_EQ(state.BoxText(Side::Down), shown);
        EXPECT_EQ(state.BoxToolTip(Side::Up), ShownText(std::u16string_view(path.u16string())));
        EXPECT_EQ(state.Status().Name, shownOutput);
        EXPECT_NE(state.Status().ToolTip.find(shownOutput), std::u16string::npos);
        state.Merge();
        EXPECT_TRUE(fs::is_regular_file(fs::path(state.OutputPath())));
        const StatusText& status = state.Status();
        EXPECT_EQ(status.Before, u"作成：");
        EXPECT_EQ(status.Name, shownOutput);
        EXPECT_NE(status.ToolTip.find(shownOutput), std::u16string::npos);
        // Nothing is left in what is shown that could act on the text around it.
        for (const std::u16string& text :
             {state.BoxText(Side::Up), state.BoxToolTip(Side::Down), status.Name, status.ToolTip}) {
            EXPECT_EQ(ShownText(std::u16string_view(text)), text);
        }
    }
}

// Bad input never fails the conversion: it is replaced and decoding goes on behind it, as the "z"
// after the stray byte shows.
TEST(Utf16FromUtf8, DecodesAndReplacesWhatIsNotUtf8) {
    EXPECT_EQ(Utf16FromUtf8("ab"), u"ab");
    EXPECT_EQ(Utf16FromUtf8("上り側"), u"上り側");
    // Four bytes of UTF-8 become a surrogate pair, two units of UTF-16.
    EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Utf16FromUtf8("a\x80z"), u"a\uFFFDz");
    // Each byte of a sequence that can't be completed gets its own replacement, so two bytes give
    // two. The same holds for the three bytes that would encode a lone surrogate, which UTF-8
    // forbids.
    EXPECT_EQ(Utf16FromUtf8("\xE4\xB8"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

} // namespace
} // namespace jvtmerge
