// Form1, the program's one window: the two file pickers, the merge and exit buttons and the
// disabled ordering options, over one MergeWorkspace kept for the window's whole life.
#pragma once

#include "common_dialog.h"
#include "merge_run.h"
#include "warning_box.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace jvtmerge {

class SideTextBox;

// The merged file's path for the chosen file `path`, whose name is `title`: the path cut before
// the title's first ".", or whole when it has none, followed by "_.jvt".
QString DeriveOutputPath(const QString& path, const QString& title);

class Form1 final : public QWidget {
    Q_OBJECT

public:
    // With Qt's own Open dialog and message boxes.
    explicit Form1(QWidget* parent = nullptr);
    // With the given dialog and boxes, which a test answers in advance.
    Form1(std::unique_ptr<CommonDialog> commonDialog, std::unique_ptr<WarningBox> warningBox,
          QWidget* parent = nullptr);
    ~Form1() override;

    const QString& UpSidePath() const { return upSidePath_; }
    const QString& DownSidePath() const { return downSidePath_; }
    const QString& OutputPath() const { return outputPath_; }

    // Each shows the Open dialog and takes the chosen file for its side; a cancel changes
    // nothing. The up side also fixes the output path.
    void SelectUpSideFile();
    void SelectDownSideFile();

private:
    void CreateControls();
    void ConnectEvents();
    bool ShowOpenDialog(const QString& title);
    void TakeUpSideFile(const QString& fileName, const QString& fileTitle);
    void TakeDownSideFile(const QString& fileName, const QString& fileTitle);
    void ClearUpSide();
    void ClearDownSide();
    void Check2Click();
    void Command3Click();
    void ShowMessage(const MergeMessage& message);
    void ShowStatus(const QString& before, const QString& name, const QString& after,
                    const QString& toolTip);

    std::unique_ptr<CommonDialog> CommonDialog1;
    std::unique_ptr<WarningBox> warningBox_;
    MergeWorkspace workspace_;
    QString upSidePath_;
    QString downSidePath_;
    QString outputPath_;

    QLabel* Label1 = nullptr;
    SideTextBox* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label2 = nullptr;
    SideTextBox* Text2 = nullptr;
    QPushButton* Command2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QLabel* StatusLine = nullptr;
};

} // namespace jvtmerge
