#pragma once

#include <string>

#include "dialogue/input.h"

namespace dialogue {

// What the next question would read: the rest of the current line, without its line feed.
inline std::string RestOfLine(Input& in) {
  std::string rest;
  while (in.Ensure(1) && in.At(0) != '\n') {
    rest += static_cast<char>(in.At(0));
    in.Consume(1);
  }
  return rest;
}

}  // namespace dialogue
