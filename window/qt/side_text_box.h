// The read-only box that shows one side's file name: grey, with the arrow pointer. It reports a
// double click, the Delete key and a file dropped on it, and leaves the rest to QLineEdit.
#pragma once

#include <QLineEdit>
#include <QString>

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

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace jvtmerge
