// Form1's state and rules without a toolkit: the three paths, the texts of the two boxes and of
// the status line, the file pickers, Delete, a dropped file and the merge. The Qt and the Win32
// form lay out the controls of form1_table.h, draw this state and forward their events to it.
#pragma once

#include "form1_table.h"
#include "jvtmerge/emergency.h"
#include "jvtmerge/merge.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace jvtmerge {

// The Flags value that hides the Open dialog's read-only check box.
inline constexpr int OpenHideReadOnly = 4;

inline constexpr std::u16string_view UpSideDialogTitle = u"上り側ファイルの選択";
inline constexpr std::u16string_view DownSideDialogTitle = u"下り側ファイルの選択";
inline constexpr std::u16string_view TimetableFilter =
    u"jvtデータ (*.jvt)|*.jvt|すべてのファイル(*.*)|*.*";
inline constexpr std::u16string_view TimetableExtension = u".jvt";

// The Open dialog as the form uses it: a few properties and one method. Each window gives the
// real one; a test answers it in advance.
class CommonDialog {
public:
    virtual ~CommonDialog() = default;

    // Shows the modal Open dialog and returns true when a file was chosen. On cancel it returns
    // false and leaves FileName and FileTitle as they were.
    virtual bool ShowOpen() = 0;

    std::u16string DialogTitle;
    int Flags = 0;
    std::u16string Filter; // "description|pattern|description|pattern|..."
    std::u16string DefaultExt;
    std::u16string FileName;  // the chosen file's full path
    std::u16string FileTitle; // its name without the folder
};

// How wide a text is drawn, in the units of the room it is given: a toolkit's font metrics.
using TextWidth = std::function<int(std::u16string_view)>;

// A message box's texts. The box shows Text first and Detail under it, both visible.
struct BoxMessage {
    std::u16string Title;
    std::u16string Text;
    std::u16string Detail;

    // Text and Detail with their long lines broken as BreakLines breaks them, for a box whose
    // lines are `room` wide.
    BoxMessage Shown(int room, const TextWidth& width) const;
};

// How wide a box's lines are: 30 full-width characters of its font, or `screenRoom` where the
// screen leaves less, so that the box never breaks the lines again itself.
int BoxLineRoom(int screenRoom, const TextWidth& width);

// A modal warning with the exclamation icon and one OK button; Show returns once it is closed.
class WarningBox {
public:
    virtual ~WarningBox() = default;
    virtual void Show(const BoxMessage& message) = 0;
};

// The status line's two lines as they are drawn.
struct StatusLines {
    std::u16string First;
    std::u16string Second;

    bool operator==(const StatusLines&) const = default;
};

// The status line below the form, two lines high: Before, Name and After on the first, and
// SecondLine under it. ToolTip holds the full path and every text whole.
struct StatusText {
    std::u16string Before;
    std::u16string Name;
    std::u16string After;
    std::u16string SecondLine;
    std::u16string ToolTip;

    bool operator==(const StatusText&) const = default;

    // The lines fitted into `room`: Name (a file name) loses its middle first, so that its end
    // stays; then a line that still does not fit ends in "…", never cut off at the edge.
    StatusLines Shown(int room, const TextWidth& width) const;
};

// The three ordering options of Frame1. The form shows them disabled, and nothing reads them;
// Check2 unchecked unchecks and disables Check3.
enum class OrderingBox { Check1, Check2, Check3 };

struct OrderingBoxes {
    bool Check1 = false;
    bool Check2 = false;
    bool Check3 = false;
    bool Check3Enabled = false;

    bool operator==(const OrderingBoxes&) const = default;
};

// Form1 without a window: what each toolkit's form draws, and what its events change.
class Form1State {
public:
    // The dialog and the box are the window's own and must outlive this.
    Form1State(CommonDialog& commonDialog, WarningBox& warningBox);

    const std::u16string& UpSidePath() const { return upSidePath_; }
    const std::u16string& DownSidePath() const { return downSidePath_; }
    const std::u16string& OutputPath() const { return outputPath_; }
    // Text1 or Text2: the chosen file's name, empty while the side is empty. Like every name the
    // window shows (here, in the tool tips and in the status line), it is shown as ShownText
    // shows it, so that no character in it can reorder or break the text around it.
    std::u16string BoxText(Side side) const;
    // The chosen file's full path, for the box's tool tip; empty while the side is empty.
    std::u16string BoxToolTip(Side side) const;
    // What the status line says: what to pick next, where the next merge writes and whether it
    // replaces a file there, what the last merge did, or why a drop was refused.
    const StatusText& Status() const { return status_; }
    // The box's text as drawn `room` wide: a long name loses its middle, or, where the other
    // box's name would then look the same, all but the part where the two differ.
    std::u16string ShownBoxText(Side side, int room, const TextWidth& width) const;
    const OrderingBoxes& Ordering() const { return ordering_; }

    // Command1 Click and Text1 DblClick (up side), Command2 Click and Text2 DblClick (down side):
    // shows the Open dialog and takes the chosen file; a cancel changes nothing.
    void SelectFile(Side side);
    // A file dropped on the side's box, taken as if chosen in the dialog.
    void TakeFile(Side side, std::u16string_view fileName, std::u16string_view fileTitle);
    // A drag over a box of what it does not take (TakesDrop is false for it): the status line
    // says why until the drag leaves, and after a drop that the box refused.
    void RefuseDrop(std::size_t items, DroppedItem first);
    // The refused drag left the box without being dropped: the status line says again what it
    // said before.
    void DragLeft();
    // Delete in the side's box empties its path and its text; OutputPath stays.
    void DeleteKey(Side side);
    // Command3 Click: merges, and says in the status line what was written. The warnings go in
    // one box, the first with how many more, shown once the files are read; a failure that ends
    // the reading takes their place in it. Does nothing visible while the up side is empty.
    void Merge();
    // A click on an ordering box, which now is `checked`.
    void CheckClick(OrderingBox box, bool checked);

private:
    void ShowPaths();

    CommonDialog& commonDialog_;
    WarningBox& warningBox_;
    WorkspaceHandle workspace_ = NewWorkspace();
    std::u16string upSidePath_;
    std::u16string downSidePath_;
    std::u16string outputPath_;
    std::u16string text1_;
    std::u16string text2_;
    StatusText status_;
    std::optional<StatusText> beforeRefusal_; // while a refused drag is over a box
    OrderingBoxes ordering_;
};

// The file name at the end of `path`: after its last "/", or on Windows its last "/" or "\".
std::u16string_view FileNameOf(std::u16string_view path);

// `text` cut in the middle with "…" so that `width(result)` is at most `room`, keeping as much of
// its start and its end as fit; `text` itself when it fits or is empty, "…" alone when nothing
// else does.
std::u16string ElideMiddle(std::u16string_view text, int room, const TextWidth& width);

// `text` cut so that `width(result)` is at most `room`, keeping its characters from `from` up to
// `to` and as many on each side of them as fit, with "…" for what is left out at either end;
// `text` itself when it fits, and ElideMiddle's cut when those characters alone do not.
std::u16string ElideAround(std::u16string_view text, std::size_t from, std::size_t to, int room,
                           const TextWidth& width);

// `text` cut at its end with "…" so that `width(result)` is at most `room`, keeping as much of its
// start as fits; `text` itself when it fits or is empty, "…" alone when nothing else does.
std::u16string ElideEnd(std::u16string_view text, int room, const TextWidth& width);

// `text` with a line end put in each line wider than `room` at the last place that fits where a
// Japanese line may break: after 、。：, before an opening parenthesis and after a closing one, at
// a space and where a phrase ends (kana before kanji, katakana or a Latin word), and in a path
// only after a separator (after a "_" or "-" of a name longer than a line). Never inside a
// bracketed name ([線種], 「北町」), a number or a word, and no line begins with 、。）」 or ends
// with （「. A space where a line breaks gives way to the line end; a line with no such place is
// broken after its last character that fits.
std::u16string BreakLines(std::u16string_view text, int room, const TextWidth& width);

// For the program that shows the window, first thing at its start: an interrupting signal during
// a merge, or memory running out, removes the merged file's temporary file before the program
// ends (with 128 + the signal's number, or with ExitNotWritten after saying so), so that the old
// output stays whole and nothing is left behind. Memory running out is said through `report`
// when one is given, in a box's words ("メモリが足りません" and the file on a line of its own),
// and otherwise on stderr.
void PrepareForEmergencies(OutOfMemoryReport report = nullptr);

} // namespace jvtmerge
