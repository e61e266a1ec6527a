// What the window and the tool see of the system's files: an open file,
// and the seam through which every system call of the stop data goes
// (defined in the system's own folder, posix/ or windows/).
#pragma once

namespace stopdata {

// An open file: a descriptor on POSIX systems, a HANDLE on Windows.
#ifdef _WIN32
using FileHandle = void*;
#else
using FileHandle = int;
#endif

// The system calls the stop data makes, so that tests can fail any of them.
class FileSystem;

// The real file system.
FileSystem& SystemFileSystem();

}  // namespace stopdata
