#pragma once

#include <string_view>

#include "sys/error.h"

namespace sys {

// Copies what `in` holds from its offset to its end into `out`. An error naming the path of
// the side that failed.
Error CopyAll(int in, std::string_view in_path, int out, std::string_view out_path);

}  // namespace sys
