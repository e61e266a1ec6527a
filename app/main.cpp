// Haltestellen: starts the application, creates the main window and runs
// until the window is closed.  Closing saves nothing.
#include <csignal>

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "form1.h"
#include "language.h"

#ifdef Q_OS_WIN
// Last: windows.h defines macros (min, max) that other headers trip over.
#include <QDir>
#include <shlobj.h>

namespace {

// The Start menu starts the program in its own folder,
// C:\Program Files\Haltestellen, where a user may not write, and "Laden"
// and "Speichern" first offer the current folder.  Started there, the
// program takes the user's documents folder instead, as a shortcut's
// "Start in" would give it.
void LeaveTheProgramFolder()
{
    if (QDir::current() != QDir(QCoreApplication::applicationDirPath()))
        return;
    PWSTR documents = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)))
        QDir::setCurrent(QString::fromWCharArray(documents));
    CoTaskMemFree(documents);
}

}  // namespace
#endif

int main(int argc, char** argv)
{
    // Writing beyond the file size limit (ulimit -f) then fails with a
    // message, and a save in place can put the old bytes back, instead of
    // the program ending half-way.  Windows has no such limit.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt reads once, at start, whether the desktop's accessibility is on, and
    // a screen reader started later would find the window silent.  Like GTK
    // programs, the window talks to the accessibility bus from the start, so
    // Orca can come before or after it.  Without a listener Qt sends nothing.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
#endif
    QApplication application(argc, argv);
#ifdef Q_OS_WIN
    LeaveTheProgramFolder();
#endif

    // The desktop finds the program's menu entry, and so its name and icon,
    // by this id.  The window icon is the PNG built into the program.
    QGuiApplication::setDesktopFileName(QStringLiteral(HALTESTELLEN_ID));
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/windowicon.png"))));

    UseGermanLanguage();

    TForm1 window;
    window.show();
    return QApplication::exec();
}
