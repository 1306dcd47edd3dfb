// The Open dialog behind the CommonDialog properties, on QFileDialog.
#include "common_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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
    dialog.setWindowTitle(properties.DialogTitle);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's Open dialog has no read-only check box, so OpenHideReadOnly needs nothing more. The
    // descriptions already name their patterns, so Qt's own copy of them is hidden.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFiltersFromFilter(properties.Filter));
    QString suffix = properties.DefaultExt;
    if (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (!properties.FileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(properties.FileName).absolutePath());
    }
}

bool QtCommonDialog::ShowOpen() {
    QFileDialog dialog(owner_);
    ConfigureFileDialog(dialog, *this);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    FileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    FileTitle = QFileInfo(dialog.selectedFiles().constFirst()).fileName();
    return true;
}

} // namespace jvtmerge
