// Warnings as modal QMessageBoxes.
#include "warning_box.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace jvtmerge {

namespace {

// The room a box's lines may take on `screen`, besides its icon and margins.
int ScreenRoom(const QScreen* screen) {
    return screen != nullptr ? screen->availableGeometry().width() * 3 / 5 - 100 : 400;
}

// Gives the label of `box` named `name` the text broken into lines that its font draws
// `room` wide, and that width at least, so that the box breaks none of them again.
void ShowBroken(QMessageBox& box, const char* name, const std::u16string& text, int room) {
    auto* const label = box.findChild<QLabel*>(QLatin1String(name));
    if (label == nullptr) {
        return;
    }
    const QFontMetrics metrics(label->font());
    const TextWidth width = [&metrics](std::u16string_view part) {
        return metrics.horizontalAdvance(
            QString::fromUtf16(part.data(), static_cast<qsizetype>(part.size())));
    };
    const QString broken = QString::fromStdU16String(BreakLines(text, room, width));
    label->setText(broken);
    int widest = 0;
    for (const QString& line : broken.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    label->setMinimumWidth(widest + 2);
}

} // namespace

void ConfigureWarningBox(QMessageBox& box, const BoxMessage& message) {
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QString::fromStdU16String(message.Title));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdU16String(message.Text));
    box.setInformativeText(QString::fromStdU16String(message.Detail));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    const QScreen* const screen = box.parentWidget() != nullptr ? box.parentWidget()->screen()
                                                                : QGuiApplication::primaryScreen();
    const QFontMetrics metrics(box.font());
    const int room = BoxLineRoom(ScreenRoom(screen), [&metrics](std::u16string_view part) {
        return metrics.horizontalAdvance(
            QString::fromUtf16(part.data(), static_cast<qsizetype>(part.size())));
    });
    ShowBroken(box, "qt_msgbox_label", message.Text, room);
    ShowBroken(box, "qt_msgbox_informativelabel", message.Detail, room);
}

void QtWarningBox::Show(const BoxMessage& message) {
    QMessageBox box(owner_);
    ConfigureWarningBox(box, message);
    // Runs its own event loop until the user closes the box, so the box can live on the stack.
    box.exec();
}

} // namespace jvtmerge
