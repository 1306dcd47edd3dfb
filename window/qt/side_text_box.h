// The read-only box that shows one side's file name: grey, with the arrow pointer. It reports a
// double click, the Delete key and a file dropped on it, and leaves the rest to QLineEdit.
#pragma once

#include "form1_table.h"

#include <QLineEdit>
#include <QString>

#include <cstddef>

namespace jvtmerge {

class SideTextBox final : public QLineEdit {
    Q_OBJECT

public:
    explicit SideTextBox(QWidget* parent);

    // The width in pixels that a name shown whole may take.
    int NameRoom() const;
    // Shows `name` from its start, already fitted into NameRoom().
    void ShowName(const QString& name);

signals:
    void DoubleClicked();
    void DeletePressed();
    // `fileName` is the full path of the one local file dropped, `fileTitle` its name.
    void FileDropped(const QString& fileName, const QString& fileTitle);
    // A drag came over the box with what it does not take, and is shown the refusing cursor.
    void DropRefused(std::size_t items, DroppedItem first);
    // That drag left the box without being dropped on it.
    void RefusedDragLeft();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool refusing_ = false; // a refused drag is over the box
};

} // namespace jvtmerge
