#include "text/shell_quote.h"

#include "text/controls.h"

namespace text {
namespace {

// Lists what may stay bare, so a character not named here, such as a byte of a non-ASCII letter,
// leads to quoting.
bool IsSafe(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_':
    case '@':
    case '%':
    case '+':
    case '=':
    case ':':
    case ',':
    case '.':
    case '/':
    case '-':
      return true;
    default:
      return false;
  }
}

bool IsSafe(std::string_view word) {
  for (char c : word) {
    if (!IsSafe(c)) return false;
  }
  return true;
}

// fish still expands "%self" to its process id.
bool IsSafeForFish(std::string_view word) {
  return IsSafe(word) && word.find('%') == std::string_view::npos;
}

}  // namespace

std::string ShellQuote(std::string_view word) {
  if (IsSafe(word)) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // A POSIX shell has no escape inside single quotes, so this closes them, adds an escaped
      // quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string ShellQuoteShown(std::string_view word) {
  if (!HasShownEscaped(word)) return ShellQuote(word);
  std::string quoted = "$'";
  for (size_t i = 0, length = 0; i < word.size(); i += length) {
    const std::string_view character = word.substr(i);
    if (IsShownEscaped(character, &length)) {
      quoted += EscapeShown(character.substr(0, length));
      continue;
    }
    for (const char c : character.substr(0, length)) {
      if (c == '\\' || c == '\'') quoted.push_back('\\');
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string FishQuote(std::string_view word) {
  if (IsSafeForFish(word)) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    // Here the quotes stay open: it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace text
