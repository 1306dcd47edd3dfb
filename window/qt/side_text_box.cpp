// The file name box of one side.
#include "side_text_box.h"

#include "form1_table.h"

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

// The path of the file that `mime` carries, if the box takes it; empty otherwise.
QString DroppedFile(const QMimeData* mime) {
    const QList<QUrl> urls = mime != nullptr ? mime->urls() : QList<QUrl>();
    const QString path = !urls.isEmpty() && urls.constFirst().isLocalFile()
                             ? urls.constFirst().toLocalFile()
                             : QString();
    const DroppedItem first = path.isEmpty()            ? DroppedItem::Other
                              : QFileInfo(path).isDir() ? DroppedItem::Folder
                                                        : DroppedItem::File;
    return TakesDrop(static_cast<std::size_t>(urls.size()), first) ? path : QString();
}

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
    grey.setColor(QPalette::Base,
                  QColor(TextBoxBackground.Red, TextBoxBackground.Green, TextBoxBackground.Blue));
    setPalette(grey);
}

int SideTextBox::NameRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    // QLineEdit keeps a margin of 2 pixels on each side of its text.
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width() -
           textMargins().left() - textMargins().right() - 4;
}

void SideTextBox::ShowName(const QString& name) {
    setText(name);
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
    emit FileDropped(QDir::toNativeSeparators(path), QFileInfo(path).fileName());
}

} // namespace jvtmerge
