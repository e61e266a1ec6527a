// Haltestellen: starts the application, creates the main window and runs
// until the window is closed.  Closing saves nothing.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "form1.h"
#include "language.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    // The desktop finds the program's menu entry, and so its name and icon,
    // by this id.  The window icon is the PNG built into the program.
    QGuiApplication::setDesktopFileName(QStringLiteral(HALTESTELLEN_ID));
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/windowicon.png"))));

    UseGermanLanguage();

    TForm1 window;
    window.show();
    return QApplication::exec();
}
