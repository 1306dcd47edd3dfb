// The file name box of one side.
#include "side_text_box.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>

namespace jvtmerge {

namespace {

// The path of the one local file, not a folder, that `mime` carries; empty otherwise.
QString DroppedFile(const QMimeData* mime) {
    // Just one URL passes, and it must be local: two files dragged together, a web link or plain
    // text all give an empty path.
    if (mime == nullptr || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile()) {
        return {};
    }
    const QString path = mime->urls().constFirst().toLocalFile();
    return QFileInfo(path).isDir() ? QString() : path;
}

// Shared by drag enter and drag move, so the pointer shows the same answer all the while. The
// overrides are needed because a read-only QLineEdit refuses drags itself.
void AcceptOneFile(QDropEvent& event) {
    if (DroppedFile(event.mimeData()).isEmpty()) {
        event.ignore();
    } else {
        event.acceptProposedAction();
    }
}

} // namespace

SideTextBox::SideTextBox(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setAcceptDrops(true);
    setCursor(Qt::ArrowCursor);
    QPalette grey = palette();
    grey.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    setPalette(grey);
}

int SideTextBox::NameRoom() const {
    QStyleOptionFrame option;
    // With no text margins, a contents rectangle 200 pixels wide leaves 200 - 4 = 196 for the
    // name.
    initStyleOption(&option);
    // QLineEdit keeps a margin of 2 pixels on each side of its text.
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width() -
           textMargins().left() - textMargins().right() - 4;
}

void SideTextBox::ShowName(const QString& name) {
    setText(name);
    // setText leaves the cursor at the end, which would scroll a name too wide for the box to its
    // tail.
    setCursorPosition(0);
}

void SideTextBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void SideTextBox::keyPressEvent(QKeyEvent* event) {
    // Handled here without touching the text; the form's slot changes the state, then redraws the
    // box through ShowName.
    if (event->key() == Qt::Key_Delete) {
        emit DeletePressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SideTextBox::dragEnterEvent(QDragEnterEvent* event) {
    AcceptOneFile(*event);
}

void SideTextBox::dragMoveEvent(QDragMoveEvent* event) {
    AcceptOneFile(*event);
}

void SideTextBox::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The title is taken from the path with Qt's "/" separators: on Windows "C:/a/b.txt" is sent
    // as "C:\a\b.txt" with the title "b.txt".
    emit FileDropped(QDir::toNativeSeparators(path), QFileInfo(path).fileName());
}

} // namespace jvtmerge
