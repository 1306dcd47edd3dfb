// The window's message boxes, behind a small interface so that a test can stand in for them.
// QtWarningBox is the real one, a QMessageBox.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace jvtmerge {

class WarningBox {
public:
    virtual ~WarningBox() = default;

    // Shows a modal warning with the exclamation icon and one OK button, and returns once the
    // user has closed it. `detail` may be empty.
    virtual void Show(const QString& title, const QString& text, const QString& detail) = 0;
};

// Gives `box` the icon, the one button and the texts of a warning.
void ConfigureWarningBox(QMessageBox& box, const QString& title, const QString& text,
                         const QString& detail);

class QtWarningBox final : public WarningBox {
public:
    explicit QtWarningBox(QWidget* owner) : owner_(owner) {}
    void Show(const QString& title, const QString& text, const QString& detail) override;

private:
    QWidget* owner_;
};

} // namespace jvtmerge
