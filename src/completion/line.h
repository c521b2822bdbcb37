#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace completion {

// A completion request's command line, split into words.
struct CompletionLine {
  // Every word after the first, which is the command as the operator typed it.
  std::vector<std::string> Words;
  // Words without its last element.
  std::vector<std::string> FinishedWords;
  // The word being completed: "" after trailing white space, and the first word itself when the
  // line holds nothing else.
  std::string CurrentWord;
  // The last finished word, or "".
  std::string PreviousWord;
};

// Splits at runs of white space, with no shell syntax. Trailing white space adds an empty word to
// complete, and a last word holding "=" is split at its "=" signs, so "-flag=" completes the
// empty word after it.
CompletionLine SplitLine(std::string_view line);

}  // namespace completion
