// Haltestellen: starts the application, creates the main window and runs
// until the window is closed.  Closing saves nothing.
#include <csignal>

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "form1.h"
#include "language.h"

int main(int argc, char** argv)
{
    // Writing beyond the file size limit (ulimit -f) then fails with a
    // message, and a save in place can put the old bytes back, instead of
    // the program ending half-way.  Windows has no such limit.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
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
