#pragma once

#include <string>

#include "sys/error.h"

namespace sys {

// Reads the whole of the small file at `path` (a user database, a file of /proc) into `content`,
// in place of what it held. An error naming the path when it cannot be opened or read.
Error ReadSmallFile(const std::string& path, std::string* content);

}  // namespace sys
