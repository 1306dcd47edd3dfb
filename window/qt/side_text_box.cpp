// The file name box of one side.
#include "side_text_box.h"

#include "form1_table.h"

#include <QCursor>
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

// What a drag brings, as the box's rule for a drop sees it.
struct Dragged {
    std::size_t Items = 0;
    DroppedItem First = DroppedItem::Other;
    QString Path; // of the first item, when it is a file of this computer
};

Dragged WhatIsDragged(const QMimeData* mime) {
    const QList<QUrl> urls = mime != nullptr ? mime->urls() : QList<QUrl>();
    Dragged dragged;
    dragged.Items = static_cast<std::size_t>(urls.size());
    dragged.Path = !urls.isEmpty() && urls.constFirst().isLocalFile()
                       ? urls.constFirst().toLocalFile()
                       : QString();
    const QFileInfo first(dragged.Path);
    dragged.First = dragged.Path.isEmpty() || !first.exists() ? DroppedItem::Other
                    : first.isDir()                           ? DroppedItem::Folder
                                                              : DroppedItem::File;
    return dragged;
}

bool Taken(const Dragged& dragged) {
    return TakesDrop(dragged.Items, dragged.First);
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

// Anything but one file is refused by the drag moves, which shows the refusing cursor, and the
// form says why. The enter is taken all the same, so that the box hears when the drag leaves.
void SideTextBox::dragEnterEvent(QDragEnterEvent* event) {
    const Dragged dragged = WhatIsDragged(event->mimeData());
    if (Taken(dragged)) {
        event->acceptProposedAction();
        return;
    }
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    refusing_ = true;
    emit DropRefused(dragged.Items, dragged.First);
}

void SideTextBox::dragMoveEvent(QDragMoveEvent* event) {
    if (Taken(WhatIsDragged(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// A refused drag ends with a leave either way: dropped, it ends over the box, and the reason
// stays in the status line.
void SideTextBox::dragLeaveEvent(QDragLeaveEvent* event) {
    QLineEdit::dragLeaveEvent(event);
    if (refusing_ && !rect().contains(mapFromGlobal(QCursor::pos()))) {
        emit RefusedDragLeft();
    }
    refusing_ = false;
}

void SideTextBox::dropEvent(QDropEvent* event) {
    refusing_ = false;
    const Dragged dragged = WhatIsDragged(event->mimeData());
    if (!Taken(dragged)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit FileDropped(QDir::toNativeSeparators(dragged.Path), QFileInfo(dragged.Path).fileName());
}

} // namespace jvtmerge
