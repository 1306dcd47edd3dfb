// jvtmerge: shows Form1 and runs until it is closed.
#include "main_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jvtmerge"));
    // Ties the window to its menu entry, for its icon and name in the desktop's task list.
    QGuiApplication::setDesktopFileName(QStringLiteral(JVTMERGE_APP_ID));

    // The window speaks Japanese, so Qt's own dialog texts (Open, Cancel, OK) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    jvtmerge::Form1 form;
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    return QApplication::exec();
}
