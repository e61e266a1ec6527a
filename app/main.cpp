// Haltestellen: starts the application, creates the main window and runs
// until the window is closed.  Closing saves nothing.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>

#include "form1.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    // The desktop finds the program's menu entry, and so its name and icon,
    // by this id.  The window icon is the PNG built into the program.
    QGuiApplication::setDesktopFileName(QStringLiteral(HALTESTELLEN_ID));
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/windowicon.png"))));

    // Qt's own dialogs and buttons speak German, whatever the system language.
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    TForm1 window;
    window.show();
    return QApplication::exec();
}
