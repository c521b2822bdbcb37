#pragma once

#include <string_view>
#include <vector>

namespace text {

// The pieces of `text` between each `separator`, empty ones included: "a::b" gives "a", "", "b",
// and an empty text one empty piece. The pieces point into `text`.
std::vector<std::string_view> Split(std::string_view text, char separator);

}  // namespace text
