// The Open dialog behind the form's CommonDialog properties, on QFileDialog.
#pragma once

#include "form1_state.h"

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace jvtmerge {

// Qt's name filters for a "description|pattern|..." filter: "description (patterns)" for each
// pair, with ";" between patterns turned into spaces and "*.*" into "*", which is what it means
// on Windows. A description without a pattern is dropped.
QStringList NameFiltersFromFilter(const QString& filter);

// Gives `dialog` the properties: title, filters (only their descriptions shown), default
// suffix, and the folder of the file chosen last to start in; and file types in Japanese and
// columns wide enough for them.
void ConfigureFileDialog(QFileDialog& dialog, const CommonDialog& properties);

// Makes `dialog` no larger than the room on `owner`'s screen, frame included, and its list of
// places as wide as their names.
void FitOnScreen(QWidget& dialog, const QWidget& owner);

// Places `dialog` at its present size centred on `owner`, whatever the window manager would do.
// QtCommonDialog fits and centres its dialog as it is shown.
void CentreOn(QWidget& dialog, const QWidget& owner);

class QtCommonDialog final : public CommonDialog {
public:
    explicit QtCommonDialog(QWidget* owner) : owner_(owner) {}
    bool ShowOpen() override;

private:
    QWidget* owner_;
};

} // namespace jvtmerge
