// jvtmerge: shows Form1 and runs until it is closed.
#include "form1.h"
#include "form1_state.h"
#include "qt_translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    jvtmerge::PrepareForEmergencies();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jvtmerge"));
    // Ties the window to its menu entry, for its icon and name in the desktop's task list.
    QGuiApplication::setDesktopFileName(QStringLiteral(JVTMERGE_APP_ID));

    // The window speaks Japanese, so Qt's own dialog texts (Open, Cancel, OK) do too.
    jvtmerge::InstallQtTranslations(app);

    jvtmerge::Form1 form;
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    return QApplication::exec();
}
