// The tool's words in and out in UTF-8, the encoding the file layer takes
// its paths in, and its standard streams, on every system.
#pragma once

#include <string>
#include <vector>

// The command line's arguments after the program's name.  On Windows they
// are read from the system's UTF-16 command line, as argv holds them only in
// the ANSI code page, which cannot spell every file name.
std::vector<std::string> Arguments(int argc, char** argv);

// Lets a Windows console show what the tool prints in UTF-8 (its German
// messages), until the tool ends; the console's code page is then put
// back, as it belongs to the console window, not to the tool.  Elsewhere
// it does nothing.
void PrintUtf8ToConsole();

// Opens each standard stream that is closed (descriptor 0, 1 or 2) on the
// null device, as coreutils do: otherwise the next file the tool opens
// would take its number, and what is printed would land in that file.  It
// is opened the other way (standard input to write, the others to read),
// so that using it fails with "Datei nicht geöffnet" instead of seeming to
// work.  On Windows a missing standard handle stays missing: no file the
// tool opens takes its place, and using it fails with the same message
// (ERROR_INVALID_HANDLE).
void OpenClosedStandardStreams();
