// Haltestellen: starts the application, creates the main window and runs
// until the window is closed.  Closing saves nothing.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "form1.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    // Qt's own dialogs and buttons speak German, whatever the system language.
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    TForm1 window;
    window.show();
    return QApplication::exec();
}
