#pragma once

#include <string>
#include <string_view>

namespace text {

// The shortest path naming the same entry by lexical processing alone: no doubled or trailing
// separators, no "." elements, and ".." resolved against the element before it where there is
// one. An empty path is ".".
std::string CleanPath(std::string_view path);

// `base` and `name` joined with "/" and cleaned.
std::string JoinPath(std::string_view base, std::string_view name);

}  // namespace text
