// The Open dialog behind the CommonDialog properties, on QFileDialog.
#include "common_dialog.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>

#include <algorithm>

namespace jvtmerge {

QStringList NameFiltersFromFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList nameFilters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == u"*.*") {
                pattern = QStringLiteral("*");
            }
        }
        nameFilters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' ')));
    }
    return nameFilters;
}

void ConfigureFileDialog(QFileDialog& dialog, const CommonDialog& properties) {
    dialog.setWindowTitle(QString::fromStdU16String(properties.DialogTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's Open dialog has no read-only check box, so OpenHideReadOnly needs nothing more. The
    // descriptions already name their patterns, so Qt's own copy of them is hidden.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFiltersFromFilter(QString::fromStdU16String(properties.Filter)));
    QString suffix = QString::fromStdU16String(properties.DefaultExt);
    if (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (!properties.FileName.empty()) {
        dialog.setDirectory(
            QFileInfo(QString::fromStdU16String(properties.FileName)).absolutePath());
    }
}

void CentreOn(QWidget& dialog, const QWidget& owner) {
    QRect placed(QPoint(), dialog.frameGeometry().size());
    placed.moveCenter(owner.frameGeometry().center());
    // Kept on the owner's screen: a dialog larger than a form near an edge would cross it.
    if (const QScreen* const screen = owner.screen()) {
        const QRect room = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), room.left(),
                                   std::max(room.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::clamp(placed.top(), room.top(),
                                  std::max(room.top(), room.bottom() + 1 - placed.height())));
    }
    dialog.move(placed.topLeft());
}

namespace {

// Centres the dialog when it is shown, at the size it is shown at, before it reaches the screen.
class CentreWhenShown final : public QObject {
public:
    CentreWhenShown(QWidget& dialog, const QWidget& owner) : QObject(&dialog), owner_(owner) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            CentreOn(*static_cast<QWidget*>(watched), owner_);
        }
        return false;
    }

private:
    const QWidget& owner_;
};

} // namespace

bool QtCommonDialog::ShowOpen() {
    QFileDialog dialog(owner_);
    ConfigureFileDialog(dialog, *this);
    if (owner_ != nullptr) {
        new CentreWhenShown(dialog, *owner_->window());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    FileName = QDir::toNativeSeparators(chosen).toStdU16String();
    FileTitle = QFileInfo(chosen).fileName().toStdU16String();
    return true;
}

} // namespace jvtmerge
