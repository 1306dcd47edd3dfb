// The form's message boxes as modal QMessageBoxes.
#pragma once

#include "form1_state.h"

class QMessageBox;
class QWidget;

namespace jvtmerge {

// Gives `box` the icon, the one button and the texts of a warning: the text first, the detail
// below it, both in the visible text, their long lines broken as BreakLines breaks them for the
// box's font and screen.
void ConfigureWarningBox(QMessageBox& box, const BoxMessage& message);

class QtWarningBox final : public WarningBox {
public:
    explicit QtWarningBox(QWidget* owner) : owner_(owner) {}
    void Show(const BoxMessage& message) override;

private:
    QWidget* owner_;
};

} // namespace jvtmerge
