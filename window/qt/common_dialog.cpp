// The Open dialog behind the CommonDialog properties, on QFileDialog.
#include "common_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace jvtmerge {

namespace {

// Qt 6 asks the icon provider for the type of a folder, a drive or a link, under a context that
// Qt's Japanese translation lacks ("Folder" stayed English); it has the same words under
// QFileDialog's. A file's type is its MIME type's own description, which that leaves alone.
class TranslatedFileTypes final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        return QCoreApplication::translate("QFileDialog",
                                           QFileIconProvider::type(info).toUtf8().constData());
    }
};

} // namespace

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
    static TranslatedFileTypes fileTypes;
    dialog.setIconProvider(&fileTypes);
    // Every column as wide as its header and values, which the dialog's own widths cut short in
    // Japanese; where they do not fit, the list scrolls rather than cut a name.
    if (auto* const files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* const header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    if (!properties.FileName.empty()) {
        dialog.setDirectory(
            QFileInfo(QString::fromStdU16String(properties.FileName)).absolutePath());
    }
}

void FitOnScreen(QWidget& dialog, const QWidget& owner) {
    const QScreen* const screen = owner.screen();
    if (screen == nullptr) {
        return;
    }
    // The window manager's frame, as it framed the owner, comes on top of the dialog's size.
    const QSize frame = owner.frameGeometry().size() - owner.size();
    const QSize room = screen->availableGeometry().size() - frame;
    if (dialog.width() > room.width() || dialog.height() > room.height()) {
        dialog.resize(dialog.size().boundedTo(room));
    }
    // The places on the left as wide as their names.
    auto* const places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* const splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (places != nullptr && splitter != nullptr && splitter->count() == 2) {
        const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 4;
        const QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (sizes.value(0) < wanted && wanted < total / 2) {
            splitter->setSizes({wanted, total - wanted});
        }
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

// Fits the dialog on its screen and centres it when it is shown, at the size it is shown at,
// before it reaches the screen.
class PlaceWhenShown final : public QObject {
public:
    PlaceWhenShown(QWidget& dialog, const QWidget& owner) : QObject(&dialog), owner_(owner) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto& dialog = *static_cast<QWidget*>(watched);
            FitOnScreen(dialog, owner_);
            CentreOn(dialog, owner_);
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
        new PlaceWhenShown(dialog, *owner_->window());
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
