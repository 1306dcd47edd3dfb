// Warnings as modal QMessageBoxes.
#include "warning_box.h"

#include <QMessageBox>

namespace jvtmerge {

void ConfigureWarningBox(QMessageBox& box, const QString& title, const QString& text,
                         const QString& detail) {
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(text);
    // A detail that isn't empty sits behind a button that unfolds it; an empty one adds no such
    // button.
    box.setDetailedText(detail);
    box.setStandardButtons(QMessageBox::Ok);
    // Comes after setStandardButtons, since only a button already in the box can become the
    // default.
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
}

void QtWarningBox::Show(const QString& title, const QString& text, const QString& detail) {
    QMessageBox box(owner_);
    ConfigureWarningBox(box, title, text, detail);
    box.exec();
}

} // namespace jvtmerge
