// The program speaks German whatever the system's language.
#pragma once

class QFileDialog;

// Qt's own texts in German, and German as the program's locale.  Run once
// at start, after the application object is made.
void UseGermanLanguage();

// Qt's file list writes sizes and dates in the system's locale, not in the
// program's; this dialog's list writes them in German.
void ShowFileListInGerman(QFileDialog* dialog);
