// The program's standard error box: every failure inside a handler ends the
// handler and is shown here; the program then goes on.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The application's title: the program file's name without its folder, cut
// before its first ".", every character after the first in lower case.
QString ApplicationTitle(const QString& programPath);

// The message with a full stop added, unless it already ends in "." or in a
// character that sorts before "." (such as a blank, "!" or "-").
QString ErrorBoxText(const QString& message);

// Shows the box: error icon, OK button, the application's title.
void ShowErrorBox(QWidget* parent, const QString& message);

// Replaces the modal box (tests cannot click it away); an empty function
// restores it.
using ErrorBoxHandler = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxHandler(ErrorBoxHandler handler);
