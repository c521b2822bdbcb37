#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"

namespace completion::hooks {

// Writes `content` and "\n" to a new file, creating it and its missing directories; anything
// already at the name, a symbolic link included, is an error and stays as it is. When the write
// fails, the file is removed again (the directories stay).
sys::Error WriteNewFile(const std::string& path, std::string_view content);

}  // namespace completion::hooks
