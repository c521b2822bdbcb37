#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sys {

// Copies what `in` holds from its offset to its end into `out`. An error text naming the path of
// the side that failed.
std::optional<std::string> CopyAll(int in, std::string_view in_path, int out,
                                   std::string_view out_path);

}  // namespace sys
