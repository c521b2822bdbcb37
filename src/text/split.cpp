/*
 * Cuts a text into views at each separator, copying no characters.
 */
#include "text/split.h"

namespace text {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // At the last piece `end` is npos, and substr cuts the oversized count to what remains.
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace text
