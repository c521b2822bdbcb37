#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace text {

// The shortest path naming the same entry by lexical processing alone: no doubled or trailing
// separators, no "." elements, and ".." resolved against the element before it where there is
// one. An empty path is ".".
std::string CleanPath(std::string_view path);

// The folder of `path` and its last element, as written: "/a/b" gives "/a" and "b", "/b" gives
// "/" and "b", and a path without "/" the folder ".".
std::pair<std::string, std::string> SplitPath(const std::string& path);

// `base` and `name` joined with "/" and cleaned.
std::string JoinPath(std::string_view base, std::string_view name);

}  // namespace text
