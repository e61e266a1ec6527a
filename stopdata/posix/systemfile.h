// What the POSIX reading and saving share beyond the public checkedfile.h.
#pragma once

#include <string>
#include <sys/types.h>

#include "checkedfile.h"

namespace stopdata {

Descriptor OpenChecked(FileSystem& fs, const std::string& path, int flags, mode_t mode = 0);

}  // namespace stopdata
