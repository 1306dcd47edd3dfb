// Form1 on Qt: the controls of form1_table.h laid out, drawing the shared Form1State and
// forwarding the events to it.
#pragma once

#include "form1_state.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace jvtmerge {

class SideTextBox;

class Form1 final : public QWidget {
    Q_OBJECT

public:
    // With Qt's own Open dialog and message boxes.
    explicit Form1(QWidget* parent = nullptr);
    // With the given dialog and boxes, which a test answers in advance.
    Form1(std::unique_ptr<CommonDialog> commonDialog, std::unique_ptr<WarningBox> warningBox,
          QWidget* parent = nullptr);
    ~Form1() override;

    const Form1State& State() const { return *state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectEvents();
    // Draws the ordering boxes from the state, after a click on one of them.
    void ShowOrdering();
    // Redraws the boxes and the status line from the state, after every event that changes it.
    void ShowState();

    std::unique_ptr<CommonDialog> CommonDialog1;
    std::unique_ptr<WarningBox> warningBox_;
    std::unique_ptr<Form1State> state_;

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
