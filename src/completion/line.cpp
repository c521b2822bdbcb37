/*
 * Splits the line in one pass over its characters, then breaks up the last word at "=", and fills
 * the result from the list. For "tool -f=" the words become "tool", "-f" and "", so CurrentWord is
 * "" and PreviousWord is "-f".
 */
#include "completion/line.h"

#include "text/split.h"
#include "text/utf8.h"

namespace completion {
CompletionLine SplitLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  size_t length = 1;
  for (size_t at = 0; at < line.size(); at += length) {
    const int c = text::DecodeChar(line.substr(at), &length);
    if (text::IsWhiteSpace(c)) {
      if (in_word) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before reuse.
      word.clear();
      in_word = false;
    } else {
      word.append(line.substr(at, length));
      in_word = true;
    }
  }
  // A line ending in white space has finished its last word; what is completed is a new one.
  words.push_back(std::move(word));
  // Only an empty line loses the word just added; "tool " keeps its empty second word.
  if (!in_word && line.empty()) words.pop_back();

  if (!words.empty() && words.back().find('=') != std::string::npos) {
    const std::string last = std::move(words.back());
    words.pop_back();
    for (const std::string_view piece : text::Split(last, '=')) words.emplace_back(piece);
  }

  CompletionLine split;
  if (!words.empty()) split.CurrentWord = words.back();
  if (words.size() > 1) split.Words.assign(words.begin() + 1, words.end());
  if (split.Words.size() > 1)
    split.FinishedWords.assign(split.Words.begin(), split.Words.end() - 1);
  if (!split.FinishedWords.empty()) split.PreviousWord = split.FinishedWords.back();
  return split;
}

}  // namespace completion
