// What the Windows reading and saving share beyond the public checkedfile.h.
#pragma once

#include <string>

#include "checkedfile.h"

namespace stopdata {

// A path's last name, and what comes before it: its folder with the
// separator ("C:\Daten\", "C:\", "C:"), or nothing.
struct SplitPath {
    std::string folder;
    std::string name;
};
SplitPath Split(const std::string& path);

// Refuses, before anything is opened, a path that names a device instead
// of a file: opening one may act on it (a serial port, a printer), and
// NUL, CON, COM1 or LPT1 name a device in any folder and with any
// extension ("nul.txt"); "\\.\" names devices and pipes directly.
void RefuseDevice(const std::string& path);

// Opens an existing path with CreateFileW and makes sure it is a file on a
// disk: anything else is refused with "Dateizugriff verweigert".
Descriptor OpenChecked(FileSystem& fs, const std::string& path, DWORD access, DWORD share);

}  // namespace stopdata
