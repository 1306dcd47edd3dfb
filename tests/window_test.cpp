// Form1 on Qt's offscreen platform: its layout, its events, and merges run through it, with the
// Open dialog and the message boxes answered by stand-ins.
#include "common_dialog.h"
#include "fixtures.h"
#include "form1.h"
#include "qt_translations.h"
#include "warning_box.h"
#include "window_doubles.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace jvtmerge;

namespace {

namespace fs = std::filesystem;

// Pairs of description and pattern, all split by bars: here two pairs. pick() checks that the form
// hands this very text to its dialog, and qtOpenDialog() feeds the same text to
// ConfigureFileDialog, so the string that is checked and the string that is converted cannot drift
// apart.
const QString FormFilter = QStringLiteral("jvtデータ (*.jvt)|*.jvt|すべてのファイル(*.*)|*.*");

using test::RecordingBox;
using test::ScriptedDialog;

// The window's texts as the Qt widgets hold them.
QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Gives the encoded lines as a QByteArray, the type that ReadBytes returns and WriteBytes takes.
// The fixtures below are namespace constants built with it, so it runs before main() and must not
// need an application object.
QByteArray Cp932Lines(std::initializer_list<std::u16string_view> lines) {
    return QByteArray::fromStdString(test::Cp932Lines(lines));
}

QByteArray Cp932(std::u16string_view text) {
    return QByteArray::fromStdString(test::Cp932(text));
}

// An up-side file: 3 stations, 2 down trains, 1 up train.
const QByteArray NorthFile = Cp932Lines({
    u"[Korvel]",
    u"北線 時刻表",
    u"",
    u"[駅]",
    u"北町,1",
    u"ソ十字,0",
    u"中央,1",
    u"",
    u"[線種]",
    u"普通,0,0",
    u"快速,1,0",
    u"",
    u"[下り]",
    u"101,普通,0,0,600,605,610",
    u"103,快速,0,0,630,レ,638,%注記",
    u"",
    u"[上り]",
    u"102,普通,0,0,700,705,710",
});

// A down-side file: 2 stations, 1 down train, 2 up trains, one of them continued.
const QByteArray SouthFile = Cp932Lines({
    u"[Korvel]",
    u"南線",
    u"",
    u"[駅]",
    u"南口,0",
    u"港,1",
    u"",
    u"[下り]",
    u"201,普通,0,0,650,655",
    u"",
    u"[上り]",
    u"202,普通,0,0,640,645",
    u"204,快速,0,0,800,\\",
    u"\t805",
});

// An up-side file without a title section: 2 stations, 1 down train.
const QByteArray UntitledFile = Cp932Lines({
    u"[駅]",
    u"東,0",
    u"西,0",
    u"",
    u"[下り]",
    u"301,普通,0,0,900,905",
});

// Breaks the file grammar on its first line, which is empty.
const QByteArray EmptyFirstLineFile = Cp932Lines({u"", u"[駅]", u"東,0"});
// Breaks it on line 4 with an unknown header.
const QByteArray UnknownHeaderFile = Cp932Lines({u"[駅]", u"東,0", u"", u"[謎]"});
// A down train with a time past the file's two stations, in line 6.
const QByteArray LongFile =
    Cp932Lines({u"[駅]", u"東,0", u"西,0", u"", u"[下り]", u"101,普通,0,0,600,605,610"});
// A format error in line 7, and a time past the file's one station in line 5 before it.
const QByteArray BrokenLongFile =
    Cp932Lines({u"[駅]", u"南,0", u"", u"[下り]", u"301,x,0,0,700,705", u"", u"謎"});

// A screenshot of the whole screen as NAME.png in the folder JVTMERGE_SCREENSHOTS names, on a
// platform with a real screen (under Xvfb); nothing where it is not set.
void SaveScreen(const char* name) {
    const QString folder = qEnvironmentVariable("JVTMERGE_SCREENSHOTS");
    // The offscreen platform has no screen worth keeping, so the tests call this freely and it
    // costs nothing in a plain run.
    if (folder.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return;
    }
    QDir().mkpath(folder);
    // Runs the event loop for a moment so that pending layout and painting reach the screen before
    // it is grabbed.
    QTest::qWait(200);
    // Window 0 means the whole screen, so a box or dialog above the form is in the picture too.
    // The result of save() is dropped: a screenshot that cannot be written does not fail a test.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral("%1/%2.png").arg(folder, QLatin1String(name)));
}

// A file that cannot be opened reads the same as an empty one. Two failures would therefore
// compare equal, which is why mergeMatchesCli() and drop() first check that the bytes they expect
// are not empty.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// True when the file opened and every byte was taken; write() gives -1 on failure, which matches
// no size. An existing file is emptied first. The local QFile closes on return, so the bytes are
// on disk before the caller goes on.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sends a drag over `target`, entering and moving as the platform sends it, and, if it takes it
// (the move is accepted, which shows the copying cursor), the drop; returns whether it took it.
bool DropUrls(QWidget* target, const QList<QUrl>& urls) {
    // The events hold just a pointer to this object, so it has to outlive all three of them.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint centre = target->rect().center();
    // The enter has to come first: QApplication passes the later move, drop or leave to the widget
    // that accepted the enter, not simply to the one the event is sent to.
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // The answer to the move decides, not the answer to the enter. On a refusal no drop is sent
    // and the drag is still open, so a caller that goes on follows with LeaveDrag.
    if (!move.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Ends a drag over `target` as the platform does, with a leave, the pointer over it (a drop that
// the box refused) or away from it.
void LeaveDrag(QWidget* target, bool over) {
    // A leave event carries no position, so the pointer itself is moved before the event is sent;
    // where it stands is what sets the two endings apart. The point (-50, -50) is in the target's
    // own coordinates and so lies outside it.
    QCursor::setPos(target->mapToGlobal(over ? target->rect().center() : QPoint(-50, -50)));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target, &leave);
}

// One row of the form's layout table, in twips; Tab is -1 where the table has none.
struct LayoutRow {
    // The object name, by which the tests find the control and by which a failing data row is
    // known.
    const char* Name;
    // One of the words that TakesFocus and QtClassOf compare with. A misspelt kind would quietly
    // count as a plain QWidget that takes no focus.
    const char* Kind;
    const char16_t* Caption;
    // Relative to the parent, as QWidget::geometry() is: a check box is placed within Frame1, not
    // within the form.
    int Left, Top, Width, Height;
    // The control's own setting, apart from its parent's. Frame1 and its three boxes each have
    // false here, so enabling the frame alone leaves the boxes disabled.
    bool Enabled;
    int Tab;
};

// The expected values for layout(), one data row each, and the source of the expected tab order.
// Each measure is a multiple of 15, so the division into pixels there loses nothing. The height of
// Form1 leaves out the status line, which has no row of its own.
const LayoutRow FormLayout[] = {
    {"Form1", "window", u"データ併合", 1155, 1515, 3045, 2535, true, -1},
    {"Label1", "label", u"上り側", 120, 120, 735, 255, true, 9},
    {"Text1", "text box", u"", 120, 360, 2055, 270, true, 1},
    {"Command1", "button", u"参照", 2280, 300, 615, 375, true, 0},
    {"Label2", "label", u"下り側", 120, 720, 735, 255, true, 10},
    {"Text2", "text box", u"", 120, 960, 2055, 270, true, 3},
    {"Command2", "button", u"参照", 2280, 900, 615, 375, true, 2},
    {"Frame1", "frame", u"整列方法", 120, 1320, 1815, 1095, false, 11},
    {"Check1", "check box", u"時刻", 120, 240, 1575, 255, false, 4},
    {"Check2", "check box", u"同一列車番号", 120, 480, 1575, 255, false, 5},
    {"Check3", "check box", u"列車のマージ", 120, 720, 1575, 255, false, 6},
    {"Command3", "button", u"併合", 2160, 1440, 735, 375, true, 7},
    {"Command4", "button", u"終了", 2160, 1920, 735, 375, true, 8},
};

// Labels and the frame have tab numbers in the table too (9, 10 and 11) but cannot be reached by
// the Tab key, so the code that works out the tab order filters by kind and not by number.
bool TakesFocus(std::string_view kind) {
    return kind == "text box" || kind == "button" || kind == "check box";
}

// The name is used with inherits(), so a subclass of the named class passes as well. "window"
// falls through to QWidget.
const char* QtClassOf(std::string_view kind) {
    if (kind == "label") {
        return "QLabel";
    }
    if (kind == "text box") {
        return "QLineEdit";
    }
    if (kind == "button") {
        return "QPushButton";
    }
    if (kind == "frame") {
        return "QGroupBox";
    }
    if (kind == "check box") {
        return "QCheckBox";
    }
    return "QWidget";
}

QString CaptionOf(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        return box->text();
    }
    // QAbstractButton is the common base of push buttons and check boxes, so this one cast serves
    // both kinds.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* frame = qobject_cast<QGroupBox*>(control)) {
        return frame->title();
    }
    // What is left is the form itself, whose caption is its window title.
    return control->windowTitle();
}

// Qt's focus chain holds every widget of the window, also labels, the frame and the status line.
// This picks out the ones that the table counts as stops, by object name.
bool IsTabStop(const QWidget* widget) {
    for (const LayoutRow& row : FormLayout) {
        if (TakesFocus(row.Kind) && widget->objectName() == QLatin1String(row.Name)) {
            return true;
        }
    }
    return false;
}

// The control that the table's tab order puts after `row`, among those that take the focus.
const char* NextInTabOrder(const LayoutRow& row) {
    // One pass keeps two candidates: the smallest number above the row's own, and the smallest of
    // all for the wrap at the end. For Text1 (1) the next is Command2 (2). For Command4 (8)
    // nothing higher takes the focus, so it wraps to Command1 (0).
    const LayoutRow* next = nullptr;
    const LayoutRow* first = nullptr;
    for (const LayoutRow& other : FormLayout) {
        if (other.Tab < 0 || !TakesFocus(other.Kind)) {
            continue;
        }
        if (first == nullptr || other.Tab < first->Tab) {
            first = &other;
        }
        if (other.Tab > row.Tab && (next == nullptr || other.Tab < next->Tab)) {
            next = &other;
        }
    }
    return (next != nullptr ? next : first)->Name;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, once for
// each row that the slot of the same name ending in _data adds. Most tests script an answer in
// dialog_, send real mouse or key events to form_, then compare its widgets, its State(), the
// messages in boxes_ and the files in folder_. The events are handled before the sending call
// returns, so results can be read at once. A failed check returns from the function or lambda it
// stands in, not from the test that called it.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // A new temporary folder for each test and data row, deleted with its contents on reset.
    // Nothing written by one test can be seen by the next.
    std::unique_ptr<QTemporaryDir> folder_;
    // Points into an object that form_ owns, as boxes_ does. Both are valid from init() to
    // cleanup() and dangle between tests.
    ScriptedDialog* dialog_ = nullptr;
    RecordingBox* boxes_ = nullptr;
    std::unique_ptr<Form1> form_;

    // Makes a path without making the file. Tests about picking use it alone, since choosing a
    // file does not need the file to exist.
    QString PathOf(const QString& name) const { return folder_->filePath(name); }

    // Writes the file, replacing one of the same name, and returns its full path. It ends the
    // program on failure, because the Qt Test checks return without a value and so cannot be used
    // in a function that returns one.
    QString Fixture(const QString& name, const QByteArray& bytes) const {
        const QString path = PathOf(name);
        if (!WriteBytes(path, bytes)) {
            qFatal("cannot write a fixture");
        }
        return path;
    }

    // The search goes through all levels, so the check boxes inside Frame1 are found from the
    // form. A missing control, or one of another class than T, ends the program, so callers use
    // the result without testing it.
    template <class T> T* Control(const char* name) const {
        T* control = form_->findChild<T*>(QString::fromLatin1(name));
        if (control == nullptr) {
            qFatal("no control named %s", name);
        }
        return control;
    }

    // The text as shown, with a line break between its two lines. Tests that care about the second
    // line match it with a leading "\n", so that its words cannot be matched inside the first.
    QString Status() const { return Control<QLabel>("StatusLine")->text(); }

    // The answer has to be queued before the click, because the click opens the dialog and takes
    // the answer before it returns.
    void PickUpSide(const QString& path) {
        dialog_->Choose(path.toStdU16String());
        QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    }

    void PickDownSide(const QString& path) {
        dialog_->Choose(path.toStdU16String());
        QTest::mouseClick(Control<QPushButton>("Command2"), Qt::LeftButton);
    }

    // Goes through the button, so it does nothing if Command3 is disabled. When it returns, the
    // merge is done, its output is written and any message is in boxes_->Shown.
    void Merge() { QTest::mouseClick(Control<QPushButton>("Command3"), Qt::LeftButton); }

    // Shows `message` in a real box configured as the window configures it, over the form, and
    // saves a screenshot of it as `screenshot`: each of its lines fits the label that holds it.
    void ShowBoxAsTheWindowDoes(const BoxMessage& message, const char* screenshot) {
        // RecordingBox keeps messages without drawing them, so how a message looks has to be tried
        // on a real QMessageBox. It is opened with show() and not exec(), which would wait for a
        // user.
        QMessageBox box(form_.get());
        ConfigureWarningBox(box, message);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The object names that Qt gives to the label of the main text and to the one of the
        // informative text.
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const auto* const label = box.findChild<QLabel*>(QLatin1String(name));
            QVERIFY(label != nullptr);
            for (const QString& line : label->text().split(u'\n')) {
                // A line wider than its label would be wrapped a second time by Qt, in a place the
                // program did not choose.
                QVERIFY2(label->fontMetrics().horizontalAdvance(line) <=
                             label->contentsRect().width(),
                         qPrintable(line));
            }
        }
        box.move(form_->geometry().topLeft());
        SaveScreen(screenshot);
        box.close();
    }

    // Runs jvtmerge-cli on copies of the inputs in a folder of its own; returns its output.
    QByteArray CliOutput(const QByteArray& upSide, const QByteArray& downSide) const {
        // A folder apart from the window's, because the tool also writes north_.jvt next to its
        // first input and would otherwise overwrite the very file it is compared with.
        const QString cliFolder = PathOf(QStringLiteral("cli"));
        QDir().mkpath(cliFolder);
        // The copies have fixed names whatever the caller passes, so the first argument counts as
        // the up side even when a test hands over SouthFile for it.
        QStringList arguments{cliFolder + QStringLiteral("/north.jvt")};
        WriteBytes(arguments.back(), upSide);
        // Empty bytes stand for no down side: the tool then gets one argument. A south.jvt left by
        // an earlier call in the same test stays on disk but is not passed on.
        if (!downSide.isEmpty()) {
            arguments.append(cliFolder + QStringLiteral("/south.jvt"));
            WriteBytes(arguments.back(), downSide);
        }
        QProcess cli;
        cli.start(QStringLiteral(JVTMERGE_CLI), arguments);
        // A tool that does not start, takes more than 30 seconds, crashes or exits with an error
        // gives empty bytes, which callers tell apart from a result by checking for emptiness.
        if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit ||
            cli.exitCode() != 0) {
            return {};
        }
        return ReadBytes(cliFolder + QStringLiteral("/north_.jvt"));
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        auto dialog = std::make_unique<ScriptedDialog>();
        auto boxes = std::make_unique<RecordingBox>();
        // The plain pointers are taken before the move below, after which the local unique_ptrs
        // are empty and the form owns both objects.
        dialog_ = dialog.get();
        boxes_ = boxes.get();
        form_ = std::make_unique<Form1>(std::move(dialog), std::move(boxes));
        // The tests of focus, tool tips and visibility need a window that is really shown, so each
        // test starts once it is exposed.
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup() {
        // The form goes first, while the files it refers to still exist, and takes the dialog and
        // the box recorder with it.
        form_.reset();
        folder_.reset();
    }

    void layout_data() {
        QTest::addColumn<int>("row");
        // A row carries the index into FormLayout, since an int can be a test column without
        // registering LayoutRow with Qt's type system. Named after the control, a failing row says
        // which one is wrong.
        for (std::size_t i = 0; i < std::size(FormLayout); ++i) {
            QTest::newRow(FormLayout[i].Name) << static_cast<int>(i);
        }
    }

    void layout() {
        QFETCH(int, row);
        const LayoutRow& expected = FormLayout[row];
        const std::string_view kind = expected.Kind;
        // findChild looks at descendants and would not find the form itself, so that row takes the
        // form directly.
        QWidget* const control = kind == "window" ? form_.get() : Control<QWidget>(expected.Name);
        QCOMPARE(control->objectName(), QString::fromLatin1(expected.Name));
        QVERIFY2(control->inherits(QtClassOf(kind)), control->metaObject()->className());
        QCOMPARE(CaptionOf(control), QString::fromUtf16(expected.Caption));

        // At 96 dots per inch a pixel is 15 twips. Command1, at 2280, 300 with a size of 615 by
        // 375, becomes 152, 20 and 41 by 25.
        const QRect pixels(expected.Left / 15, expected.Top / 15, expected.Width / 15,
                           expected.Height / 15);
        if (kind == "window") {
            // The client area, with the status line's height added below the controls.
            QCOMPARE(control->pos(), pixels.topLeft());
            // The form's row gives 3045 by 2535 twips, so 203 by 169 pixels. The width must match
            // as it is; the real height is larger by exactly the status line.
            QCOMPARE(control->width(), pixels.width());
            QCOMPARE(control->height() - Control<QLabel>("StatusLine")->height(), pixels.height());
            QCOMPARE(control->isEnabled(), expected.Enabled);
            return;
        }
        QCOMPARE(control->parentWidget()->objectName(),
                 QString::fromLatin1(kind == "check box" ? "Frame1" : "Form1"));
        QCOMPARE(control->geometry(), pixels);
        // isEnabled() would be false for the check boxes just because Frame1 is disabled.
        // isEnabledTo() leaves the parent out and shows the box's own setting, so a box that was
        // wrongly left enabled would be noticed.
        QCOMPARE(control->isEnabledTo(control->parentWidget()), expected.Enabled);
        if (auto* check = qobject_cast<QCheckBox*>(control)) {
            QVERIFY(!check->isChecked());
        }

        if (!TakesFocus(kind)) {
            QCOMPARE(control->focusPolicy(), Qt::NoFocus);
            return;
        }
        QVERIFY(control->focusPolicy() & Qt::TabFocus);
        // The chain is a ring. The walk skips what is not a tab stop and ends at the latest on the
        // control itself, so it cannot run forever. From Text1 it must stop at Command2, whatever
        // labels lie between.
        QWidget* next = control->nextInFocusChain();
        while (next != control && !IsTabStop(next)) {
            next = next->nextInFocusChain();
        }
        QCOMPARE(next->objectName(), QString::fromLatin1(NextInTabOrder(expected)));
    }

    void windowSettings() {
        // Equal minimum and maximum sizes are what keep the user from resizing the window; the
        // missing maximize button below belongs to the same rule.
        QCOMPARE(form_->minimumSize(), form_->size());
        QCOMPARE(form_->maximumSize(), form_->size());
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // An icon whose picture failed to load is not an error in Qt; it just has no sizes. The
        // resource path is checked next to it so that a missing resource is told by its name.
        QVERIFY(!form_->windowIcon().availableSizes().isEmpty());
        QVERIFY(QFile::exists(QStringLiteral(":/jvtmerge/jvtmerge-32.png")));
        // The control with tab number 0 has the focus from the start.
        QCOMPARE(form_->focusWidget(), Control<QWidget>("Command1"));

        for (const char* name : {"Text1", "Text2"}) {
            auto* box = Control<QLineEdit>(name);
            QVERIFY(box->isReadOnly());
            // The boxes are read-only and look it: a grey ground and an arrow in place of the text
            // cursor that a QLineEdit has by default.
            QCOMPARE(box->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
            QCOMPARE(box->cursor().shape(), Qt::ArrowCursor);
        }

        // Every control lies inside its parent, and the status line below all of them.
        const QRect status = Control<QLabel>("StatusLine")->geometry();
        // QRect::bottom() is the last row inside the rectangle. Both sides use it, so equality
        // means that the line reaches the form's lower edge.
        QCOMPARE(status.bottom(), form_->rect().bottom());
        // The search covers all levels, and each widget is tested against its own parent. The
        // comparison with the status line is limited to direct children, because geometry is
        // relative to the parent and a check box's numbers are measured from Frame1.
        for (QWidget* child : form_->findChildren<QWidget*>()) {
            QVERIFY(child->parentWidget()->rect().contains(child->geometry()));
            if (child->parentWidget() == form_.get() &&
                child->objectName() != QStringLiteral("StatusLine")) {
                QVERIFY2(child->geometry().bottom() < status.top(),
                         qPrintable(child->objectName()));
            }
        }
        // It tells what to do first.
        QCOMPARE(Status(), QStringLiteral("上り側ファイルを選んでください"));
        SaveScreen("01-start");
    }

    // The disabled group tells where the orders are, over its boxes too.
    void frameToolTip() {
        auto* const frame = Control<QGroupBox>("Frame1");
        QVERIFY(!frame->isEnabled());
        // The boxes cannot be ticked in the window, so the tool tip has to name the command-line
        // options for the same three orders.
        for (const char* option : {"--sort-by-time", "--same-train-number", "--merge-trains"}) {
            QVERIFY2(frame->toolTip().contains(QLatin1String(option)), option);
        }
        auto* const check2 = Control<QCheckBox>("Check2");
        const QPoint at = check2->rect().center();
        // Sent to a box inside the disabled frame. Qt offers a help event that a widget does not
        // take to its parent, so the text that appears has to be the frame's.
        QHelpEvent help(QEvent::ToolTip, at, check2->mapToGlobal(at));
        QCoreApplication::sendEvent(check2, &help);
        // The tip may appear a little after the event, so this polls instead of looking once.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), frame->toolTip());
        // Qt has one tool tip for the whole program, so it is hidden before another test can meet
        // it.
        QToolTip::hideText();
    }

    void pick_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<bool>("upSide");
        // Four ways to the same picker: each side has a button that takes a click and a box that
        // takes a double click.
        QTest::newRow("Command1 click") << "Command1" << false << true;
        QTest::newRow("Text1 double click") << "Text1" << true << true;
        QTest::newRow("Command2 click") << "Command2" << false << false;
        QTest::newRow("Text2 double click") << "Text2" << true << false;
    }

    void pick() {
        QFETCH(QString, control);
        QFETCH(bool, doubleClick);
        QFETCH(bool, upSide);
        const QString path = PathOf(QStringLiteral("north.jvt"));
        // The path names a file that was never written, so the test also shows that a choice is
        // taken without reading the file.
        dialog_->Choose(path.toStdU16String());
        QWidget* const target = Control<QWidget>(qPrintable(control));
        if (doubleClick) {
            QTest::mouseDClick(target, Qt::LeftButton);
        } else {
            QTest::mouseClick(target, Qt::LeftButton);
        }

        // Exactly one dialog for each gesture. A double click contains the press and release of a
        // single click too, and these must not open a second one.
        QCOMPARE(dialog_->Calls.size(), std::size_t{1});
        const ScriptedDialog::Call& call = dialog_->Calls.front();
        QCOMPARE(Q(call.DialogTitle), upSide ? QStringLiteral("上り側ファイルの選択")
                                             : QStringLiteral("下り側ファイルの選択"));
        QCOMPARE(call.Flags, 4);
        QCOMPARE(Q(call.Filter), FormFilter);
        QCOMPARE(Q(call.DefaultExt), QStringLiteral(".jvt"));

        // The box shows the bare name and its tool tip the full path; the state is compared with
        // the full path below. The other side must stay empty in both places.
        QCOMPARE(Control<QLineEdit>(upSide ? "Text1" : "Text2")->text(),
                 QStringLiteral("north.jvt"));
        QCOMPARE(Control<QLineEdit>(upSide ? "Text1" : "Text2")->toolTip(), path);
        QCOMPARE(Control<QLineEdit>(upSide ? "Text2" : "Text1")->text(), QString());
        QCOMPARE(upSide ? QString::fromStdU16String(form_->State().UpSidePath())
                        : QString::fromStdU16String(form_->State().DownSidePath()),
                 path);
        QCOMPARE(upSide ? QString::fromStdU16String(form_->State().DownSidePath())
                        : QString::fromStdU16String(form_->State().UpSidePath()),
                 QString());
        // Only the up side fixes the output path, and the status line says where it goes.
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()),
                 upSide ? PathOf(QStringLiteral("north_.jvt")) : QString());
        // For the down side alone there is no output path yet, so the status line must not name a
        // file.
        QCOMPARE(Status().contains(QStringLiteral("north_.jvt")), upSide);
    }

    void drop_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("Text1") << "Text1";
        QTest::newRow("Text2") << "Text2";
    }

    void drop() {
        QFETCH(QString, control);
        const bool upSide = control == QStringLiteral("Text1");
        auto* const box = Control<QLineEdit>(qPrintable(control));
        // Real files, because the box has to tell a file from a folder.
        const QString north = Fixture(QStringLiteral("north.jvt"), NorthFile);
        const QString south = Fixture(QStringLiteral("south.jvt"), SouthFile);

        // Two files at once, a folder or no file are refused and change nothing; the status line
        // says why, and again what it said once the drag leaves without a drop.
        const struct {
            QList<QUrl> Urls;
            const char16_t* Why;
        } refused[] = {
            {{QUrl::fromLocalFile(north), QUrl::fromLocalFile(south)},
             u"複数のファイルは選べません\n一つずつドロップしてください"},
            {{QUrl::fromLocalFile(folder_->path())},
             u"フォルダーは選べません\nファイルをドロップしてください"},
            {{QUrl(QStringLiteral("https://example.org/north.jvt"))},
             u"ファイルではありません\nファイルをドロップしてください"},
        };
        for (const auto& drag : refused) {
            // The reason appears while the drag is still over the box, from the enter and move
            // alone. The leave then has to bring back the earlier text before the next case
            // starts.
            QVERIFY(!DropUrls(box, drag.Urls));
            QCOMPARE(Status(), QString::fromUtf16(drag.Why));
            LeaveDrag(box, false);
            QCOMPARE(Status(), QStringLiteral("上り側ファイルを選んでください"));
        }
        // Dropped all the same, over the box: the reason stays.
        QVERIFY(!DropUrls(box, refused[0].Urls));
        LeaveDrag(box, true);
        QCOMPARE(Status(), QString::fromUtf16(refused[0].Why));
        SaveScreen(upSide ? "08-refused-drop" : "08-refused-drop-down");
        // A refused drop leaves the box empty, and the good drop that follows must work although
        // the refusal is still on show.
        QCOMPARE(box->text(), QString());

        QVERIFY(DropUrls(box, {QUrl::fromLocalFile(north)}));
        QCOMPARE(box->text(), QStringLiteral("north.jvt"));
        QCOMPARE(upSide ? QString::fromStdU16String(form_->State().UpSidePath())
                        : QString::fromStdU16String(form_->State().DownSidePath()),
                 north);
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()),
                 upSide ? PathOf(QStringLiteral("north_.jvt")) : QString());
        // A drop sets the file by itself and opens no dialog.
        QVERIFY(dialog_->Calls.empty());

        // A dropped down-side file is merged like a picked one.
        if (!upSide) {
            // On this row north.jvt was dropped on the down side, so the south file is picked as
            // the up side. That is why the command-line tool gets SouthFile first and why the
            // output is south_.jvt.
            PickUpSide(south);
            Merge();
            QVERIFY(boxes_->Shown.empty());
            const QByteArray expected = CliOutput(SouthFile, NorthFile);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(ReadBytes(PathOf(QStringLiteral("south_.jvt"))), expected);
        }
    }

    void cancel() {
        // The first dialog ever shown, cancelled: both stay empty.
        dialog_->Cancel();
        QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
        QCOMPARE(QString::fromStdU16String(form_->State().UpSidePath()), QString());
        QCOMPARE(Control<QLineEdit>("Text1")->text(), QString());
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()), QString());

        const QString north = PathOf(QStringLiteral("north.jvt"));
        PickUpSide(north);
        // Cancelling the other side's picker does not take over the up-side file.
        dialog_->Cancel();
        // One dialog object serves both sides. If a cancel were taken for a choice, the name that
        // the last pick left there would end up in the down-side box.
        QTest::mouseClick(Control<QPushButton>("Command2"), Qt::LeftButton);
        QCOMPARE(QString::fromStdU16String(form_->State().DownSidePath()), QString());
        QCOMPARE(Control<QLineEdit>("Text2")->text(), QString());
        // Nor does a cancel on the same side lose the choice.
        dialog_->Cancel();
        QTest::mouseDClick(Control<QLineEdit>("Text1"), Qt::LeftButton);
        QCOMPARE(QString::fromStdU16String(form_->State().UpSidePath()), north);
        QCOMPARE(Control<QLineEdit>("Text1")->text(), QStringLiteral("north.jvt"));
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()),
                 PathOf(QStringLiteral("north_.jvt")));
        // Three cancelled dialogs and one pick: a cancel still counts as a call, so none of the
        // gestures was swallowed.
        QCOMPARE(dialog_->Calls.size(), std::size_t{4});
    }

    void deleteKey() {
        const QString north = PathOf(QStringLiteral("north.jvt"));
        const QString south = PathOf(QStringLiteral("south.jvt"));
        // Picks from paths without files; clearing a side does not touch the disk.
        PickUpSide(north);
        PickDownSide(south);
        auto* const text1 = Control<QLineEdit>("Text1");
        auto* const text2 = Control<QLineEdit>("Text2");

        // Other keys change nothing in the read-only boxes.
        QTest::keyClick(text1, Qt::Key_Backspace);
        QTest::keyClicks(text2, QStringLiteral("x"));
        QCOMPARE(text1->text(), QStringLiteral("north.jvt"));
        QCOMPARE(text2->text(), QStringLiteral("south.jvt"));

        // Delete clears the path and the box of its own side and nothing else. The output path set
        // by the up side stays in the state, as the checks below show, so an output path there
        // does not mean that an up side is chosen.
        QTest::keyClick(text1, Qt::Key_Delete);
        QCOMPARE(text1->text(), QString());
        QCOMPARE(QString::fromStdU16String(form_->State().UpSidePath()), QString());
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()),
                 PathOf(QStringLiteral("north_.jvt")));
        QCOMPARE(QString::fromStdU16String(form_->State().DownSidePath()), south);
        QCOMPARE(text2->text(), QStringLiteral("south.jvt"));

        QTest::keyClick(text2, Qt::Key_Delete);
        QCOMPARE(text2->text(), QString());
        QCOMPARE(QString::fromStdU16String(form_->State().DownSidePath()), QString());
    }

    void outputPath_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("fileTitle");
        QTest::addColumn<QString>("expected");
        // The output keeps the folder, takes the file title up to its first dot and adds "_.jvt":
        // a.b.jvt gives a_.jvt, and .jvt gives _.jvt. Dots in folder names do not count, so
        // /t.v2/abc gives /t.v2/abc_.jvt and not a cut at "/t".
        const struct {
            const char* Name;
            const char16_t* FileName;
            const char16_t* FileTitle;
            const char16_t* Expected;
        } rows[] = {
            {"one dot", u"/t/north.jvt", u"north.jvt", u"/t/north_.jvt"},
            {"several dots", u"/t/a.b.jvt", u"a.b.jvt", u"/t/a_.jvt"},
            {"no dot", u"/t/abc", u"abc", u"/t/abc_.jvt"},
            {"dot only in the folder", u"/t.v2/abc", u"abc", u"/t.v2/abc_.jvt"},
            {"leading dot", u"/t/.jvt", u".jvt", u"/t/_.jvt"},
            {"trailing dot", u"/t/abc.", u"abc.", u"/t/abc_.jvt"},
            {"Japanese name", u"/t/北線.jvt", u"北線.jvt", u"/t/北線_.jvt"},
            {"Windows path", u"C:\\data\\abc.def.jvt", u"abc.def.jvt", u"C:\\data\\abc_.jvt"},
            {"Windows, no dot", u"C:\\data\\abc", u"abc", u"C:\\data\\abc_.jvt"},
        };
        // The table holds plain UTF-16 literals; they become QString here because the columns were
        // declared with that type.
        for (const auto& row : rows) {
            QTest::newRow(row.Name)
                << QString::fromUtf16(row.FileName) << QString::fromUtf16(row.FileTitle)
                << QString::fromUtf16(row.Expected);
        }
    }

    void outputPath() {
        QFETCH(QString, fileName);
        QFETCH(QString, fileTitle);
        QFETCH(QString, expected);
        // Path and title are given separately, so the rows with Windows paths do not depend on how
        // the platform running the test splits a path.
        dialog_->Answers.push_back(
            ScriptedDialog::Answer{fileName.toStdU16String(), fileTitle.toStdU16String()});
        QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()), expected);
        QCOMPARE(Control<QLineEdit>("Text1")->text(), fileTitle);
        // Choosing the down side leaves it alone.
        PickDownSide(QStringLiteral("/t/south.jvt"));
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()), expected);
    }

    void check2Click() {
        auto* const check2 = Control<QCheckBox>("Check2");
        auto* const check3 = Control<QCheckBox>("Check3");
        // The group is disabled, so a click does nothing until it and the box are enabled.
        QTest::mouseClick(check2, Qt::LeftButton);
        QVERIFY(!check2->isChecked());
        // The frame and the box were each disabled on their own account, so both have to be
        // enabled before the click can reach the box.
        Control<QWidget>("Frame1")->setEnabled(true);
        check2->setEnabled(true);

        // Ticking Check2 makes Check3 available, though it sets no tick in it.
        QTest::mouseClick(check2, Qt::LeftButton);
        QVERIFY(check2->isChecked());
        QVERIFY(check3->isEnabled());
        QTest::mouseClick(check3, Qt::LeftButton);
        QVERIFY(check3->isChecked());

        // Taking the tick away must clear Check3 as well as disable it; a disabled box that kept
        // its tick would still stand for a choice the user can no longer undo.
        QTest::mouseClick(check2, Qt::LeftButton);
        QVERIFY(!check2->isChecked());
        QVERIFY(!check3->isChecked());
        QVERIFY(!check3->isEnabled());
    }

    void mergeBeforePick() {
        // Without an up side the button is harmless: no message, no file, and the status line goes
        // on asking for the file.
        Merge();
        QVERIFY(boxes_->Shown.empty());
        QCOMPARE(QDir(folder_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(Status(), QStringLiteral("上り側ファイルを選んでください"));
    }

    void mergeMatchesCli_data() {
        QTest::addColumn<bool>("withDownSide");
        QTest::addColumn<QString>("status");
        // The counts are sums over the inputs. NorthFile has 3 stations, 2 down trains and 1 up
        // train; SouthFile adds 2, 1 and 2, which makes 5, 3 and 3. The continued up train of
        // SouthFile counts once.
        QTest::newRow("up side only") << false << QStringLiteral("\n駅3 下り2 上り1");
        QTest::newRow("both sides") << true << QStringLiteral("\n駅5 下り3 上り3");
    }

    void mergeMatchesCli() {
        QFETCH(bool, withDownSide);
        QFETCH(QString, status);
        PickUpSide(Fixture(QStringLiteral("north.jvt"), NorthFile));
        if (withDownSide) {
            PickDownSide(Fixture(QStringLiteral("south.jvt"), SouthFile));
        }
        Merge();
        QVERIFY(boxes_->Shown.empty());
        const QByteArray written = ReadBytes(PathOf(QStringLiteral("north_.jvt")));
        // The window and the command-line tool have to write the same bytes from the same input,
        // so the tool's output serves as the expected value and none is spelled out here.
        const QByteArray expected = CliOutput(NorthFile, withDownSide ? SouthFile : QByteArray());
        QVERIFY(!expected.isEmpty());
        QCOMPARE(written, expected);
        // This station occurs in SouthFile alone. It shows that the down side really was merged,
        // or left out, which the comparison of two outputs could not show if both made the same
        // mistake.
        QCOMPARE(written.contains(Cp932(u"南口")), withDownSide);
        QVERIFY(Status().endsWith(status));
        QVERIFY2(Status().contains(QStringLiteral("north_.jvt")), qPrintable(Status()));
    }

    void formatWarning_data() {
        QTest::addColumn<bool>("upSideBroken");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detailLine");
        QTest::newRow("up side") << true << QStringLiteral("上り側ファイルが異常です")
                                 << QStringLiteral("1 行目");
        QTest::newRow("down side") << false << QStringLiteral("下り側ファイルが異常です")
                                   << QStringLiteral("4 行目：[謎]");
    }

    void formatWarning() {
        QFETCH(bool, upSideBroken);
        QFETCH(QString, text);
        QFETCH(QString, detailLine);
        // Both kinds of broken file get the same name, so the checks on the message can use one
        // path for either row.
        const QString broken = upSideBroken
                                   ? Fixture(QStringLiteral("broken.jvt"), EmptyFirstLineFile)
                                   : Fixture(QStringLiteral("broken.jvt"), UnknownHeaderFile);
        const QString good = Fixture(QStringLiteral("north.jvt"), NorthFile);
        PickUpSide(upSideBroken ? broken : good);
        PickDownSide(upSideBroken ? good : broken);
        Merge();

        QCOMPARE(boxes_->Shown.size(), std::size_t{1});
        QCOMPARE(Q(boxes_->Shown[0].Title), QStringLiteral("ファイル異常"));
        QCOMPARE(Q(boxes_->Shown[0].Text), text);
        QVERIFY(Q(boxes_->Shown[0].Detail).contains(broken));
        QVERIFY2(Q(boxes_->Shown[0].Detail).contains(detailLine),
                 qPrintable(Q(boxes_->Shown[0].Detail)));
        // The merged file is still written, with what was read.
        const QString output = upSideBroken ? PathOf(QStringLiteral("broken_.jvt"))
                                            : PathOf(QStringLiteral("north_.jvt"));
        // The output takes its name from the up side, so it is broken_.jvt when that side is the
        // broken one and north_.jvt otherwise.
        QVERIFY(QFile::exists(output));
        // Reading stops at the format error. If the up side is cut, the down side is not read at
        // all and the text says so; if the down side is cut, the up side is complete and just the
        // line is named.
        QCOMPARE(Status(),
                 upSideBroken
                     ? QStringLiteral(
                           "警告：broken_.jvt を途中まで作成\n（上り側 1 行目、下り側は未読）")
                     : QStringLiteral("警告：north_.jvt を途中まで作成\n（下り側 4 行目）"));
        // The tool tip names the down-side file that was not read.
        QCOMPARE(Control<QLabel>("StatusLine")->toolTip().contains(good), upSideBroken);
        if (upSideBroken) {
            SaveScreen("04-after-warning");
        }
    }

    // Three warnings in one run, one box: the first warning met and how many more; the status
    // line tells where the format error cut the merge.
    void oneBoxForEveryWarning() {
        PickUpSide(Fixture(QStringLiteral("long.jvt"), LongFile));
        PickDownSide(Fixture(QStringLiteral("badlong.jvt"), BrokenLongFile));
        Merge();
        QCOMPARE(boxes_->Shown.size(), std::size_t{1});
        QCOMPARE(Q(boxes_->Shown[0].Title), QStringLiteral("ファイル異常"));
        QCOMPARE(Q(boxes_->Shown[0].Text), QStringLiteral("上り側ファイルが異常です"));
        const QString detail = Q(boxes_->Shown[0].Detail);
        QVERIFY2(detail.contains(QStringLiteral("6 行目：101,普通,0,0,600,605,610")),
                 qPrintable(detail));
        QVERIFY2(detail.endsWith(QStringLiteral("\n\nほかに 2 件の警告があります")),
                 qPrintable(detail));
        QCOMPARE(Status(), QStringLiteral("警告：long_.jvt を途中まで作成\n（下り側 7 行目）"));
        QVERIFY(Control<QLabel>("StatusLine")
                    ->toolTip()
                    .contains(QStringLiteral("上り側 6 行目から、駅より後の時刻が 1 個あります")));
    }

    // A failure's reason in the few words that fit the status line; its tool tip holds it whole.
    void failureIsToldInFewWords() {
        // The text is written as a plain byte literal and not through the Cp932 helpers, so the
        // file holds UTF-8.
        PickUpSide(Fixture(QStringLiteral("utf8.jvt"), QByteArray("[駅]\r\n表町,1\r\n")));
        PickDownSide(Fixture(QStringLiteral("south.jvt"), SouthFile));
        Merge();
        const QString reason =
            QStringLiteral("上り側ファイルはコードページ 932 のテキストではありません");
        QCOMPARE(boxes_->Shown.size(), std::size_t{1});
        QCOMPARE(Q(boxes_->Shown[0].Text), reason);
        // The status line has room for a guess at the cause; the full sentence, the hint and the
        // path are in the tool tip.
        QCOMPARE(Status(), QStringLiteral("併合できませんでした\n上り側は UTF-8 のようです"));
        auto* const status = Control<QLabel>("StatusLine");
        QVERIFY(status->toolTip().contains(reason));
        QVERIFY(status->toolTip().contains(QStringLiteral("UTF-8 で保存されているようです")));
        QVERIFY(status->toolTip().contains(PathOf(QStringLiteral("utf8.jvt"))));
        // The up side could not be decoded, so there is no partial file as there is after a format
        // warning.
        QVERIFY(!QFile::exists(PathOf(QStringLiteral("utf8_.jvt"))));
        SaveScreen("03-after-failure");
    }

    // Every text the status line can show fits its two lines in the window's font at this
    // scale, with a name as short as 北線_.jvt: the few words of every failure, measured, and the
    // texts of every state, from the form worked through them.
    void statusTextsFitTheLine() {
        auto* const label = Control<QLabel>("StatusLine");
        // The usable width: the contents of the label less its indent, taken off once for each
        // side to be strict.
        const int room = label->contentsRect().width() - 2 * label->indent();
        const QFontMetrics metrics(label->font());
        const auto fits = [&](const QString& line) {
            return metrics.horizontalAdvance(line) <= room;
        };
        const auto check = [&](const StatusText& status) {
            // The first line is built from its parts with one short name put in. The form shortens
            // a long name to fit, so what must be proven here is that the fixed words around it
            // leave room.
            const QString first = Q(status.Before) +
                                  (status.Name.empty() ? QString() : QStringLiteral("北線_.jvt")) +
                                  Q(status.After);
            QVERIFY2(fits(first), qPrintable(first));
            QVERIFY2(fits(Q(status.SecondLine)), qPrintable(Q(status.SecondLine)));
        };
        QVERIFY(fits(QStringLiteral("併合できませんでした")));
        int briefs = 0;
        // A failed check inside the callback ends just that call, and the remaining problems are
        // still measured; the test fails all the same.
        ForEveryProblem([&](const MergeProblem& problem) {
            const QString brief = QString::fromStdString(RenderBrief(problem));
            QVERIFY2(fits(brief), qPrintable(brief));
            ++briefs;
        });
        // Guards against a list that is empty or cut down, with which the loop above would pass
        // without measuring much.
        QVERIFY(briefs > 100);

        check(form_->State().Status());
        const QString north = Fixture(QStringLiteral("north.jvt"), NorthFile);
        // From here the form is led from state to state, and the text is measured after each step:
        // up side chosen, both chosen, merged, merged again over the first result, down side
        // removed.
        PickUpSide(north);
        check(form_->State().Status());
        PickDownSide(Fixture(QStringLiteral("south.jvt"), SouthFile));
        check(form_->State().Status());
        Merge();
        check(form_->State().Status());
        Merge();
        check(form_->State().Status());
        QTest::keyClick(Control<QLineEdit>("Text2"), Qt::Key_Delete);
        check(form_->State().Status());
        // An up side that is cut short, merged twice, so that both the text for a new file and the
        // one for a replaced file are seen with a warning. LongFile does the same for a warning
        // that does not cut the merge.
        PickUpSide(Fixture(QStringLiteral("broken.jvt"), UnknownHeaderFile));
        PickDownSide(north);
        Merge();
        check(form_->State().Status());
        Merge();
        check(form_->State().Status());
        PickUpSide(Fixture(QStringLiteral("long.jvt"), LongFile));
        Merge();
        check(form_->State().Status());
        Merge();
        check(form_->State().Status());
        // north_.jvt exists from the merges above and is also the output of north.jvt, so this
        // choice brings up the text about an output that is an input.
        PickUpSide(north);
        PickDownSide(PathOf(QStringLiteral("north_.jvt")));
        check(form_->State().Status());
        auto* const box = Control<QLineEdit>("Text1");
        // The three refusals of a drop: two files, a folder, and an address that is no local file.
        // The leave after each puts the standing text back before the next.
        for (const QList<QUrl>& urls :
             {QList<QUrl>{QUrl::fromLocalFile(north), QUrl::fromLocalFile(north)},
              QList<QUrl>{QUrl::fromLocalFile(folder_->path())},
              QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))}}) {
            DropUrls(box, urls);
            check(form_->State().Status());
            LeaveDrag(box, false);
        }
    }

    // Every text a box can show, broken into the lines of the box's font on this screen: each
    // fits, and none begins with 、。）」 or ends with （「. One long box, shown, breaks none of
    // them again.
    void boxTextsBreakWhereJapaneseBreaks() {
        QMessageBox box(form_.get());
        const QFontMetrics metrics(box.font());
        // BreakLines and BoxLineRoom take the measuring as a function, so the widths they work
        // with here are those of the real font of a message box.
        const TextWidth width = [&metrics](std::u16string_view text) {
            return metrics.horizontalAdvance(
                QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
        };
        const int room =
            BoxLineRoom(form_->screen()->availableGeometry().width() * 3 / 5 - 100, width);
        // With no room to speak of, each character would stand on its own line and the checks
        // below would say little.
        QVERIFY(room > 100);
        ForEveryProblem([&](const MergeProblem& given) {
            MergeProblem problem = given;
            // Each problem gets a long Japanese file name in the test folder, so that texts which
            // would fit by themselves have to be broken.
            problem.File =
                fs::path(PathOf(QStringLiteral("函館本線_2026年3月改正_区間A_確認済み.jvt"))
                             .toStdU16String());
            const MergeMessage message = RenderMessage(problem, Audience::Window);
            for (const std::string& text : {message.Text, message.Detail}) {
                const QString broken = Q(BreakLines(Utf16FromUtf8(text), room, width));
                for (const QString& line : broken.split(u'\n')) {
                    // A line of one character may be wider than the room, because it cannot be
                    // broken any further.
                    QVERIFY2(metrics.horizontalAdvance(line) <= room || line.size() == 1,
                             qPrintable(line));
                    // Closing marks belong to the text before them and opening brackets to the
                    // text after them. Empty lines are let through first, since front() and back()
                    // need at least one character.
                    QVERIFY2(line.isEmpty() || !QStringLiteral("、。）」").contains(line.front()),
                             qPrintable(line));
                    QVERIFY2(line.isEmpty() || !QStringLiteral("（「").contains(line.back()),
                             qPrintable(line));
                }
            }
        });

        MergeProblem rule;
        rule.What = ProblemKind::FormatWarning;
        rule.Where = RunFile::Input(0);
        rule.File = fs::path(
            PathOf(QStringLiteral("函館本線_2026年3月改正_区間A_確認済み.jvt")).toStdU16String());
        rule.LineNumber = 3;
        rule.Line = "謎の行";
        rule.Rule = FormatRule::NotAHeader;
        const MergeMessage message = RenderMessage(rule, Audience::Window);
        ConfigureWarningBox(box, {Utf16FromUtf8(message.Title), Utf16FromUtf8(message.Text),
                                  Utf16FromUtf8(message.Detail)});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* const detail = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(detail != nullptr);
        const QStringList lines = detail->text().split(u'\n');
        // More than three lines show that the text really was broken; otherwise the width check
        // would be passed by a text that was short from the start.
        QVERIFY2(lines.size() > 3, qPrintable(detail->text()));
        for (const QString& line : lines) {
            QVERIFY2(detail->fontMetrics().horizontalAdvance(line) <=
                         detail->contentsRect().width(),
                     qPrintable(line));
        }
        // Laid out as the program broke it: no higher at its width than with all the room.
        QCOMPARE(detail->heightForWidth(detail->width()), detail->heightForWidth(10000));
        box.move(form_->geometry().topLeft());
        SaveScreen("09-long-box");
        box.close();
    }

    // The earlier merged file picked as the down side: the status line says at once that the
    // merge would write over it, and 併合 shows the refusal in the box and writes nothing.
    void outputThatIsAnInputIsRefused() {
        PickUpSide(Fixture(QStringLiteral("north.jvt"), NorthFile));
        // The up side already fixed north_.jvt as the output, and this writes a valid file under
        // that name. The refusal therefore comes from the path being the same and not from
        // anything in the file.
        const QString earlier = Fixture(QStringLiteral("north_.jvt"), SouthFile);
        PickDownSide(earlier);
        const QString refusal = QStringLiteral("出力ファイルが下り側ファイルと同じです");
        QVERIFY2(Status().startsWith(QStringLiteral("書き出せません：north_.jvt")),
                 qPrintable(Status()));
        QVERIFY2(Status().endsWith(QStringLiteral("\n下り側と同じファイルです")),
                 qPrintable(Status()));
        QVERIFY(Control<QLabel>("StatusLine")->toolTip().contains(refusal));
        SaveScreen("05-output-is-an-input");
        // The button stays usable: the warning in the status line does not block it, and pressing
        // it brings the full explanation.
        QVERIFY(Control<QPushButton>("Command3")->isEnabled());
        Merge();
        QCOMPARE(boxes_->Shown.size(), std::size_t{1});
        // Refused, not a write that failed; and advice that the window can follow.
        QCOMPARE(Q(boxes_->Shown[0].Title), QStringLiteral("書き出し中止"));
        QCOMPARE(Q(boxes_->Shown[0].Text), refusal);
        QVERIFY(
            Q(boxes_->Shown[0].Detail).contains(QStringLiteral("下り側には別のファイルを選ぶか")));
        // The window has no field for an output name, so advice to give one, which is of use on a
        // command line, must not appear here.
        QVERIFY(!Q(boxes_->Shown[0].Detail).contains(QStringLiteral("出力ファイルを指定")));
        // The message that the form sent is shown again in a real box, so the layout check uses
        // the true text and not a sample.
        ShowBoxAsTheWindowDoes(boxes_->Shown[0], "11-refusal-box");
        QVERIFY2(Status().startsWith(QStringLiteral("併合できませんでした")), qPrintable(Status()));
        // Byte for byte what was put there: the refusal comes before the file is opened for
        // writing.
        QCOMPARE(ReadBytes(earlier), SouthFile);
    }

    void engineFailure_data() {
        QTest::addColumn<bool>("missingInput");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("brief");
        QTest::newRow("up-side file gone") << true << QStringLiteral("読み込みエラー")
                                           << QStringLiteral("上り側ファイルを読み込めません")
                                           << QStringLiteral("上り側ファイルがありません");
        // Refused before anything is read, not a write that failed.
        QTest::newRow("output is a folder") << false << QStringLiteral("書き出し中止")
                                            << QStringLiteral("併合ファイルを書き込めません")
                                            << QStringLiteral("書き出し先がフォルダーです");
    }

    void engineFailure() {
        QFETCH(bool, missingInput);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, brief);
        const QString north = Fixture(QStringLiteral("north.jvt"), NorthFile);
        PickUpSide(north);
        if (missingInput) {
            // The file is removed after the choice, so the failure is met by the merge itself and
            // not by the picker.
            QVERIFY(QFile::remove(north));
        } else {
            // A folder with the output's name stands in the way, while the input is in order.
            QVERIFY(QDir().mkdir(PathOf(QStringLiteral("north_.jvt"))));
        }
        Merge();

        QCOMPARE(boxes_->Shown.size(), std::size_t{1});
        QCOMPARE(Q(boxes_->Shown[0].Title), title);
        QCOMPARE(Q(boxes_->Shown[0].Text), text);
        // The detail names the path at fault: the input for a failed read, the output for a
        // refused write.
        QVERIFY(Q(boxes_->Shown[0].Detail)
                    .contains(missingInput
                                  ? north
                                  : QString::fromStdU16String(form_->State().OutputPath())));
        // isFile() and not exists(), because in the second row something of that name does exist:
        // the folder that the test made.
        QVERIFY(!QFileInfo(PathOf(QStringLiteral("north_.jvt"))).isFile());
        QCOMPARE(Status(), QStringLiteral("併合できませんでした\n") + brief);
    }

    void secondMergeWithoutTitle() {
        PickUpSide(Fixture(QStringLiteral("north.jvt"), NorthFile));
        Merge();
        // Splitting at "\n" leaves the "\r" at the end of each piece, which is why the expected
        // lines carry one.
        const QList<QByteArray> first = ReadBytes(PathOf(QStringLiteral("north_.jvt"))).split('\n');
        QVERIFY(first.size() > 2);
        QCOMPARE(first[1], Cp932(u"北線 時刻表") + "\r");

        // A second run in the same window, from a file without a title section. The title of the
        // first run must not be carried over.
        PickUpSide(Fixture(QStringLiteral("untitled.jvt"), UntitledFile));
        Merge();
        QVERIFY(boxes_->Shown.empty());
        const QList<QByteArray> second =
            ReadBytes(PathOf(QStringLiteral("untitled_.jvt"))).split('\n');
        QVERIFY(second.size() > 2);
        // The header is written even though the input has none, and its title line is there but
        // empty.
        QCOMPARE(second[0], QByteArray("[Korvel]\r"));
        QCOMPARE(second[1], QByteArray("\r"));
        QVERIFY(Status().endsWith(QStringLiteral("\n駅2 下り1 上り0")));
    }

    void deleteDownSideThenMerge() {
        PickUpSide(Fixture(QStringLiteral("north.jvt"), NorthFile));
        PickDownSide(Fixture(QStringLiteral("south.jvt"), SouthFile));
        Merge();
        // The first merge takes both files, so the second one has something to lose when the down
        // side is removed.
        QCOMPARE(ReadBytes(PathOf(QStringLiteral("north_.jvt"))), CliOutput(NorthFile, SouthFile));

        QTest::keyClick(Control<QLineEdit>("Text2"), Qt::Key_Delete);
        Merge();
        QVERIFY(boxes_->Shown.empty());
        // The second output must match a run of the up side alone, which shows both that the
        // cleared side is out of the merge and that nothing of the longer first output is left at
        // the end of the file.
        QCOMPARE(ReadBytes(PathOf(QStringLiteral("north_.jvt"))), CliOutput(NorthFile, {}));
        QVERIFY(Status().endsWith(QStringLiteral("\n駅3 下り2 上り1")));
    }

    void endProgram_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Command4") << true;
        QTest::newRow("closing the window") << false;
    }

    void endProgram() {
        QFETCH(bool, byButton);
        // The program's event loop, as app/ runs it, must end with no question asked.
        QTimer::singleShot(0, form_.get(), [this, byButton] {
            // Runs from a zero timer inside the event loop started below. Ending the program
            // before the loop runs would have no effect on it.
            if (byButton) {
                QTest::mouseClick(Control<QPushButton>("Command4"), Qt::LeftButton);
            } else {
                form_->close();
            }
        });
        // If the loop does not end by itself, this ends it after 10 seconds with code 1, so the
        // test fails on the exit code instead of hanging the whole run.
        QTimer hang;
        hang.setSingleShot(true);
        connect(&hang, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        hang.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!form_->isVisible());
        QVERIFY(boxes_->Shown.empty());
    }

    void qtOpenDialog_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::addColumn<QStringList>("shown");
        // Qt wants a description followed by its patterns in brackets. The first row shows that
        // they are added even where the description already names them, that *.* turns into *,
        // which in Qt also matches names without a dot, and that the list shows the description as
        // it was given.
        QTest::newRow("the form's filter")
            << FormFilter
            << QStringList{QStringLiteral("jvtデータ (*.jvt) (*.jvt)"),
                           QStringLiteral("すべてのファイル(*.*) (*)")}
            << QStringList{QStringLiteral("jvtデータ (*.jvt)"),
                           QStringLiteral("すべてのファイル(*.*)")};
        // Patterns split by semicolons become patterns split by spaces. The last description has
        // no pattern after it and gives no filter.
        QTest::newRow("several patterns, a description left over")
            << QStringLiteral("時刻表|*.jvt;*.txt|残り")
            << QStringList{QStringLiteral("時刻表 (*.jvt *.txt)")}
            << QStringList{QStringLiteral("時刻表")};
    }

    void qtOpenDialog() {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QFETCH(QStringList, shown);
        QtCommonDialog properties(form_.get());
        properties.DialogTitle = u"上り側ファイルの選択";
        properties.Filter = filter.toStdU16String();
        properties.DefaultExt = u".jvt";
        properties.FileName = Fixture(QStringLiteral("north.jvt"), NorthFile).toStdU16String();
        QFileDialog dialog;
        // Qt's own dialog is made of widgets, so its list of file types can be looked up below. A
        // native dialog would offer no such child.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        ConfigureFileDialog(dialog, properties);

        QCOMPARE(dialog.windowTitle(), QString::fromStdU16String(properties.DialogTitle));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
        // The extension is given with a dot, as the form gives it, while Qt keeps it without one.
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("jvt"));
        // The dialog starts in the folder of the given file name. Both sides are made absolute, so
        // the comparison does not depend on how the path was written.
        QCOMPARE(dialog.directory().absolutePath(), QDir(folder_->path()).absolutePath());
        QCOMPARE(dialog.nameFilters(), nameFilters);
        // The object name that QFileDialog gives to the box with the file types. The items are
        // read from the widget because they can differ from nameFilters().
        auto* const types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        QStringList items;
        for (int i = 0; i < types->count(); ++i) {
            items.append(types->itemText(i));
        }
        QCOMPARE(items, shown);
    }

    void qtWarningBox() {
        const BoxMessage message{u"ファイル異常", u"上り側ファイルが異常です",
                                 u"ファイル：a.jvt\n1 行目：（空行）"};
        QMessageBox box(form_.get());
        // The same call that the program uses, on a box that the test can look into before and
        // after it is shown.
        ConfigureWarningBox(box, message);
        QCOMPARE(box.icon(), QMessageBox::Warning);
        QCOMPARE(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.windowTitle(), QStringLiteral("ファイル異常"));
        QCOMPARE(box.text(), QStringLiteral("上り側ファイルが異常です"));
        QVERIFY(box.isModal());
        // The file and the line are in the visible text, not behind a details button.
        QCOMPARE(box.detailedText(), QString());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Collects what a user can read without pressing anything. The detail has to be the whole
        // text of one visible label, with its own line break and no other, since both lines are
        // short.
        QStringList visible;
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            if (label->isVisible()) {
                visible.append(label->text());
            }
        }
        QVERIFY2(visible.contains(QStringLiteral("ファイル：a.jvt\n1 行目：（空行）")),
                 qPrintable(visible.join(u'|')));
        box.close();
    }

    void statusFollowsDelete() {
        PickUpSide(Fixture(QStringLiteral("north.jvt"), NorthFile));
        PickDownSide(Fixture(QStringLiteral("south.jvt"), SouthFile));
        Merge();
        // The first merge finds no north_.jvt, so it is said to be made and not replaced. The two
        // later texts depend on the file that it leaves behind.
        QCOMPARE(Status(), QStringLiteral("作成：north_.jvt\n駅5 下り3 上り3"));
        // The next merge, of the up side alone, would replace the one just written.
        QTest::keyClick(Control<QLineEdit>("Text2"), Qt::Key_Delete);
        QCOMPARE(Status(),
                 QStringLiteral("書き出し先：north_.jvt\n既にあるファイルを置き換えます"));
        SaveScreen("06-will-replace");
        Merge();
        // The new text names the replacement, and the counts fall from 5, 3 and 3 to those of
        // NorthFile alone.
        QCOMPARE(Status(), QStringLiteral("north_.jvt を置き換えました\n駅3 下り2 上り1"));
        QVERIFY(
            Control<QLabel>("StatusLine")->toolTip().contains(QStringLiteral("置き換えました")));
        SaveScreen("07-replaced");
        QTest::keyClick(Control<QLineEdit>("Text1"), Qt::Key_Delete);
        // With the up side cleared the line goes back to the first request, although the state
        // still holds the old output path.
        QCOMPARE(Status(), QStringLiteral("上り側ファイルを選んでください"));
        QVERIFY(Control<QLabel>("StatusLine")->toolTip().contains(QStringLiteral("ドロップ")));
    }

    // Two names alike at their start and their end keep, in their boxes, where they differ.
    void similarNamesAreKeptApart() {
        const QString up = QStringLiteral("函館本線_2026年3月改正_区間A_確認済み.jvt");
        const QString down = QStringLiteral("函館本線_2026年3月改正_区間B_確認済み.jvt");
        // The names differ in one letter in the middle, which is just the part that shortening
        // would normally drop. Each box is read after both choices are made.
        PickUpSide(Fixture(up, NorthFile));
        PickDownSide(Fixture(down, SouthFile));
        auto* const text1 = Control<QLineEdit>("Text1");
        auto* const text2 = Control<QLineEdit>("Text2");
        QVERIFY2(text1->text().contains(QStringLiteral("区間A")), qPrintable(text1->text()));
        QVERIFY2(text2->text().contains(QStringLiteral("区間B")), qPrintable(text2->text()));
        // The shortened text has to be narrower than the box, or the box would hide part of it
        // after all. The full paths stay in the tool tips.
        QVERIFY(text1->fontMetrics().horizontalAdvance(text1->text()) < text1->width());
        QVERIFY(text2->fontMetrics().horizontalAdvance(text2->text()) < text2->width());
        QCOMPARE(text1->toolTip(), PathOf(up));
        QCOMPARE(text2->toolTip(), PathOf(down));
        SaveScreen("10-names-apart");
    }

    // Past a limit: the box says which one of what was counted the line would have added, and
    // that all files count together; the status line says it in a few words.
    void capacityIsToldWithWhatWasCounted() {
        QByteArray bytes = Cp932(u"[駅]") + "\r\n";
        for (int station = 1; station <= 501; ++station) {
            bytes += Cp932(QStringLiteral("駅%1,0").arg(station).toStdU16String()) + "\r\n";
        }
        PickUpSide(Fixture(QStringLiteral("many.jvt"), bytes));
        Merge();
        QCOMPARE(boxes_->Shown.size(), std::size_t{1});
        QCOMPARE(Q(boxes_->Shown[0].Title), QStringLiteral("容量超過"));
        const QString detail = Q(boxes_->Shown[0].Detail);
        QVERIFY2(detail.contains(QStringLiteral("502 行目")) &&
                     detail.contains(QStringLiteral("すべてのファイルを合わせて 501 番目の駅です")),
                 qPrintable(detail));
        QCOMPARE(Status(), QStringLiteral("併合できませんでした\n駅が合計で 500 を超えます"));
        // Going past a limit is a failure and not a warning, so no part of the output is left.
        QVERIFY(!QFile::exists(PathOf(QStringLiteral("many_.jvt"))));
        ShowBoxAsTheWindowDoes(boxes_->Shown[0], "12-capacity-box");
    }

    void longNamesLoseTheirMiddle() {
        // Wider than the box in any usual font, and with different words at each end, so that what
        // is kept can be told apart.
        const QString name =
            QStringLiteral("とても長い名前の時刻表ファイル_2024年度改正_上り線_第1版_確認済み.jvt");
        const QString path = Fixture(name, NorthFile);
        PickUpSide(path);
        auto* const text1 = Control<QLineEdit>("Text1");
        const QString shown = text1->text();
        // The start and the end of the name, at least a few characters of each, around "…".
        const qsizetype cut = shown.indexOf(u'…');
        // If there is no "…" the position is -1 and the check fails here, before the cut is used
        // to rebuild the text.
        QVERIFY2(cut >= 3 && shown.size() - cut - 1 >= 5, qPrintable(shown));
        // Puts the text together again from the real name. Equality shows that one piece was taken
        // from the middle and that nothing else was changed or lost.
        QCOMPARE(shown, name.left(cut) + u'…' + name.right(shown.size() - cut - 1));
        QVERIFY(text1->fontMetrics().horizontalAdvance(shown) < text1->width());
        QCOMPARE(text1->toolTip(), path);
        // The state keeps the whole name: the output path is derived from it.
        QCOMPARE(QString::fromStdU16String(form_->State().BoxText(Side::Up)), name);
        QCOMPARE(QString::fromStdU16String(form_->State().OutputPath()),
                 PathOf(QStringLiteral(
                     "とても長い名前の時刻表ファイル_2024年度改正_上り線_第1版_確認済み_.jvt")));

        auto* const status = Control<QLabel>("StatusLine");
        QVERIFY2(Status().startsWith(QStringLiteral("書き出し先：とても")), qPrintable(Status()));
        // The output name is shortened as well, and its end has to survive: "_.jvt" is what sets
        // the output apart from the input.
        QVERIFY2(Status().contains(u'…') &&
                     Status().endsWith(QStringLiteral("_.jvt\n次は下り側ファイルか「併合」")),
                 qPrintable(Status()));
        // Each line is measured by itself, since the label breaks the text at "\n" and a line too
        // wide would be cut or wrapped.
        for (const QString& line : Status().split(u'\n')) {
            QVERIFY(status->fontMetrics().horizontalAdvance(line) < status->contentsRect().width());
        }
        QVERIFY(status->toolTip().contains(QString::fromStdU16String(form_->State().OutputPath())));

        Merge();
        QVERIFY2(Status().startsWith(QStringLiteral("作成：とても")) && Status().contains(u'…') &&
                     Status().endsWith(QStringLiteral("\n駅3 下り2 上り1")),
                 qPrintable(Status()));
    }

    // A name with a bidirectional override or isolate, a zero-width or other format character,
    // or a line separator shows each as U+FFFD in the boxes, the status line and their tool
    // tips, so that it cannot reorder or break the text around it.
    void namesShowFormatCharactersAsTheReplacementCharacter() {
        const QString up = QStringLiteral("北\u202Egpj.jvt");
        const QString down = QStringLiteral("a\u2066b\u200B\u2028.jvt");
        PickUpSide(Fixture(up, NorthFile));
        PickDownSide(Fixture(down, SouthFile));
        Merge();
        QCOMPARE(Status(), QStringLiteral("作成：北\uFFFDgpj_.jvt\n駅5 下り3 上り3"));
        // The order matters below: places 0 and 2 are the two boxes, the others are tool tips, of
        // which the last is the status line's.
        const QString shown[] = {
            Control<QLineEdit>("Text1")->text(), Control<QLineEdit>("Text1")->toolTip(),
            Control<QLineEdit>("Text2")->text(), Control<QLineEdit>("Text2")->toolTip(),
            Control<QLabel>("StatusLine")->toolTip()};
        QCOMPARE(shown[0], QStringLiteral("北\uFFFDgpj.jvt"));
        // One mark for each character replaced: this name has three of them, two in a row, and
        // shows three marks, so none is dropped and none are joined.
        QCOMPARE(shown[2], QStringLiteral("a\uFFFDb\uFFFD\uFFFD.jvt"));
        for (const QString& text : shown) {
            QVERIFY2(text.contains(u'\uFFFD'), qPrintable(text));
            // The replacement must have taken place in every text, so the originals are looked for
            // one by one, in the tool tips with their full paths too.
            for (const char16_t c : {u'\u202E', u'\u2066', u'\u200B', u'\u2028'}) {
                QVERIFY2(!text.contains(QChar(c)), qPrintable(text));
            }
        }
        // The files keep their names: the merged file is there under its own.
        QVERIFY(QFileInfo(PathOf(QStringLiteral("北\u202Egpj_.jvt"))).isFile());
    }

    void enterPressesAFocusedButton_data() {
        QTest::addColumn<int>("key");
        // Return and the Enter of the number pad are different keys in Qt. By default a push
        // button outside a dialog answers to Space alone, so the first two rows test something
        // that the form has to add.
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void enterPressesAFocusedButton() {
        QFETCH(int, key);
        const QString north = Fixture(QStringLiteral("north.jvt"), NorthFile);
        dialog_->Choose(north.toStdU16String());
        auto* const command1 = Control<QPushButton>("Command1");
        // The key goes to the button that has the focus, as it would for a user who came there by
        // Tab.
        command1->setFocus();
        QTest::keyClick(command1, Qt::Key(key));
        QCOMPARE(dialog_->Calls.size(), std::size_t{1});
        QCOMPARE(QString::fromStdU16String(form_->State().UpSidePath()), north);

        auto* const command3 = Control<QPushButton>("Command3");
        command3->setFocus();
        // Here the key has to start a whole merge, and the written file is the proof of it.
        QTest::keyClick(command3, Qt::Key(key));
        QVERIFY(QFile::exists(PathOf(QStringLiteral("north_.jvt"))));
    }

    void accessibleNames() {
        const auto accessible = [this](const char* name) {
            QAccessibleInterface* const face =
                QAccessible::queryAccessibleInterface(Control<QWidget>(name));
            // Ends the program if Qt has no interface for the control, so the checks below use the
            // result directly.
            if (face == nullptr) {
                qFatal("no accessible interface for %s", name);
            }
            return face;
        };
        // The boxes have no caption of their own; their name for a screen reader is that of the
        // label beside them.
        QCOMPARE(accessible("Text1")->text(QAccessible::Name), QStringLiteral("上り側"));
        QCOMPARE(accessible("Text2")->text(QAccessible::Name), QStringLiteral("下り側"));
        // Each label names its box, which its mnemonic would focus.
        QCOMPARE(Control<QLabel>("Label1")->buddy(), Control<QWidget>("Text1"));
        QCOMPARE(Control<QLabel>("Label2")->buddy(), Control<QWidget>("Text2"));
        // The captions stay as the form has them; the descriptions tell the two buttons apart.
        QCOMPARE(accessible("Command1")->text(QAccessible::Name), QStringLiteral("参照"));
        QCOMPARE(accessible("Command2")->text(QAccessible::Name), QStringLiteral("参照"));
        const QString up = accessible("Command1")->text(QAccessible::Description);
        const QString down = accessible("Command2")->text(QAccessible::Description);
        QVERIFY(up.contains(QStringLiteral("上り側")));
        QVERIFY(down.contains(QStringLiteral("下り側")));

        QAccessibleInterface* const status = accessible("StatusLine");
        // By default a label is announced as static text. With this role assistive software can
        // tell that the line reports a state.
        QCOMPARE(status->role(), QAccessible::StatusBar);
        PickUpSide(PathOf(QStringLiteral("north.jvt")));
        // The interface was fetched before the pick and is asked again after it, so its value
        // follows the text on the screen.
        QCOMPARE(status->text(QAccessible::Value),
                 QStringLiteral("書き出し先：north_.jvt\n次は下り側ファイルか「併合」"));
    }

    // The real Open dialog, as the form shows it: on the screen whole and centred on the form as
    // far as the screen allows, Qt's own texts in Japanese once the translations are installed as
    // the program installs them, and its columns wide enough for their values.
    void qtOpenDialogShown() {
        // Has to happen before the dialog is built, because its widgets take their texts as they
        // are made.
        QVERIFY2(InstallQtTranslations(*QCoreApplication::instance()),
                 "Qt's Japanese translations are not installed (qt6-translations-l10n)");
        form_->move(300, 200);
        // With north.jvt this makes two entries in the folder, the number of rows waited for
        // below. It is also the entry whose type is shown in words.
        QVERIFY(QDir().mkdir(PathOf(QStringLiteral("folder"))));
        QtCommonDialog dialog(form_.get());
        dialog.DialogTitle = u"上り側ファイルの選択";
        dialog.Filter = FormFilter.toStdU16String();
        dialog.FileName = Fixture(QStringLiteral("north.jvt"), NorthFile).toStdU16String();
        // Filled in while the dialog is open and checked after it has closed, since its widgets
        // are gone by then.
        QRect placed;
        QRect room;
        QPoint formCentre;
        QStringList buttons;
        QStringList labels;
        QStringList types;
        QStringList cut;
        QTimer::singleShot(0, form_.get(), [&] {
            // ShowOpen below does not return while the dialog is open, but it runs an event loop
            // of its own. The zero timer fires in there, with the dialog as the active modal
            // widget.
            auto* const shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (shown == nullptr) {
                return;
            }
            auto* const files = shown->findChild<QTreeView*>(QStringLiteral("treeView"));
            // The folder is read in the background: its rows come when they come.
            const auto rows = [files] { return files->model()->rowCount(files->rootIndex()); };
            // If the rows do not come in 5 seconds the dialog is closed, so that ShowOpen returns.
            // The values stay as they were, and formCentre, still null, gives the reason away
            // later.
            if (!QTest::qWaitFor([&] { return rows() >= 2; }, 5000)) {
                shown->reject();
                return;
            }
            // Leaves time for the columns to take their widths after the rows have arrived.
            QTest::qWait(100);
            placed = shown->frameGeometry();
            room = shown->screen()->availableGeometry();
            formCentre = form_->frameGeometry().center();
            for (const QAbstractButton* button : shown->findChild<QDialogButtonBox*>()->buttons()) {
                buttons.append(button->text());
            }
            for (const QLabel* label : shown->findChildren<QLabel*>()) {
                labels.append(label->text());
            }
            const QAbstractItemModel* const model = files->model();
            for (int row = 0; row < rows(); ++row) {
                // Column 2 of the file model holds the type of the entry.
                types.append(model->index(row, 2, files->rootIndex()).data().toString());
            }
            // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, so it
            // is called through a pointer to the base.
            const QAbstractItemView* const view = files;
            for (int column = 0; column < model->columnCount(files->rootIndex()); ++column) {
                // A column is too narrow if it cuts either its widest value or its own heading;
                // its title is noted so that the failure can name it.
                if (files->header()->sectionSize(column) < view->sizeHintForColumn(column) ||
                    files->header()->sectionSize(column) <
                        files->header()->sectionSizeHint(column)) {
                    cut.append(model->headerData(column, Qt::Horizontal).toString());
                }
            }
            SaveScreen("02-open-dialog");
            shown->reject();
        });
        // A rejected dialog counts as cancelled, so false is the right answer here.
        QVERIFY(!dialog.ShowOpen());
        QVERIFY2(!formCentre.isNull(), "the dialog did not show the folder's files");
        QVERIFY2(room.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                       .arg(placed.x())
                                                       .arg(placed.y())
                                                       .arg(placed.width())
                                                       .arg(placed.height())
                                                       .arg(room.width())
                                                       .arg(room.height())));
        // Centred on the form, unless that would put it off the screen.
        QRect centred(QPoint(), placed.size());
        centred.moveCenter(formCentre);
        // Keeps the corner within the room that is left. QRect::right() is the last column inside,
        // hence the + 1: in a room of 800 from 0, right() is 799, so a dialog 600 wide may start
        // at 200 at most. std::clamp needs its limits in order, which the check above, that the
        // dialog fits in the room, makes sure of.
        const QPoint expected(
            std::clamp(centred.left(), room.left(), room.right() + 1 - placed.width()),
            std::clamp(centred.top(), room.top(), room.bottom() + 1 - placed.height()));
        // Two pixels in all are allowed, since halving odd widths and heights can round either
        // way.
        QVERIFY2((placed.topLeft() - expected).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(expected.x())
                                .arg(expected.y())));
        QVERIFY2(buttons.contains(QStringLiteral("開く")), qPrintable(buttons.join(u'|')));
        QVERIFY2(buttons.contains(QStringLiteral("キャンセル")), qPrintable(buttons.join(u'|')));
        QVERIFY2(labels.contains(QStringLiteral("ファイル名(&N):")), qPrintable(labels.join(u'|')));
        // A folder's type in Japanese, as Qt's translation has it under the dialog's own name.
        QVERIFY2(types.contains(QCoreApplication::translate("QFileDialog", "Folder")) &&
                     !types.contains(QStringLiteral("Folder")),
                 qPrintable(types.join(u'|')));
        // The list names the columns that were too narrow, and has to be empty.
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut short: ") + cut.join(u'|')));
    }
};

// Makes the main() that creates the application and runs the slots. The class is declared in a
// .cpp file, so the code that moc generates for it has to be included after it, as the next line
// does.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
