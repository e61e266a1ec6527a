/*
 * Builds the error box's title and text and shows it, or hands both to a handler that replaces the
 * box when one is set.
 */
#include "errorbox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace {

ErrorBoxHandler& Handler()
{
    // Function-local static, so the handler exists before the first setter or box uses it.
    static ErrorBoxHandler handler;
    return handler;
}

}  // namespace

QString ApplicationTitle(const QString& programPath)
{
    // For example "/usr/bin/STOPDATA.exe" gives "STOPDATA", then "Stopdata".
    const QString name = QFileInfo(programPath).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    const QString text = ErrorBoxText(message);
    // An empty std::function tests false, so the modal box is shown.
    if (Handler())
        Handler()(title, text);
    else
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void SetErrorBoxHandler(ErrorBoxHandler handler)
{
    Handler() = std::move(handler);
}
