// The Open dialog as the window uses it: a few properties and one method, so that a test can
// answer it in advance. QtCommonDialog is the real one, a QFileDialog.
#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace jvtmerge {

// The Flags value that hides the dialog's read-only check box.
inline constexpr int OpenHideReadOnly = 4;

class CommonDialog {
public:
    virtual ~CommonDialog() = default;

    // Shows the modal Open dialog and returns true when a file was chosen. On cancel it returns
    // false and leaves FileName and FileTitle as they were.
    virtual bool ShowOpen() = 0;

    QString DialogTitle;
    int Flags = 0;
    QString Filter; // "description|pattern|description|pattern|..."
    QString DefaultExt;
    QString FileName;  // the chosen file's full path
    QString FileTitle; // its name without the folder
};

// Qt's name filters for a "description|pattern|..." filter: "description (patterns)" for each
// pair, with ";" between patterns turned into spaces and "*.*" into "*", which is what it means
// on Windows. A description without a pattern is dropped.
QStringList NameFiltersFromFilter(const QString& filter);

// Gives `dialog` the properties: title, filters (only their descriptions shown), default
// suffix, and the folder of the file chosen last to start in.
void ConfigureFileDialog(QFileDialog& dialog, const CommonDialog& properties);

class QtCommonDialog final : public CommonDialog {
public:
    explicit QtCommonDialog(QWidget* owner) : owner_(owner) {}
    bool ShowOpen() override;

private:
    QWidget* owner_;
};

} // namespace jvtmerge
