// Warnings as modal QMessageBoxes.
#include "warning_box.h"

#include <QMessageBox>

namespace jvtmerge {

void ConfigureWarningBox(QMessageBox& box, const BoxMessage& message) {
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QString::fromStdU16String(message.Title));
    // Without this Qt guesses the format, and a text that looks like HTML would lose its tags.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdU16String(message.Text));
    box.setInformativeText(QString::fromStdU16String(message.Detail));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
}

void QtWarningBox::Show(const BoxMessage& message) {
    QMessageBox box(owner_);
    ConfigureWarningBox(box, message);
    // Runs its own event loop until the user closes the box, so the box can live on the stack.
    box.exec();
}

} // namespace jvtmerge
