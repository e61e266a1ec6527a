// The tool's words in and out in UTF-8, the encoding the file layer takes
// its paths in, on every system.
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
