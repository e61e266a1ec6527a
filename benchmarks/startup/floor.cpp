// The start-up floor: what any window of ours costs before it shows
// anything of its own.  A main window of the program's size with the menu
// "Datei" and one label of text, so that fonts and text shaping are loaded
// as in any real window; Qt's German translation as every program of ours
// installs it.  scripts/bench compares haltestellen's start-up with this.
#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.menuBar()->addMenu(QStringLiteral("&Datei"));
    window.setCentralWidget(new QLabel(QStringLiteral("Haltestelle:\nStadtteil:\nLinien:\nWerbung:")));
    window.resize(688, 263 + window.menuBar()->sizeHint().height());
    window.move(197, 299);
    window.show();
    return QApplication::exec();
}
