#include "deploy/quote.h"

namespace deploy {
namespace {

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

}  // namespace

std::string ShellQuote(std::string_view word) {
  bool safe = true;
  for (char c : word) safe = safe && IsSafe(c);
  if (safe) return std::string(word);

  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string QuoteAnswer(std::string_view answer) {
  constexpr std::string_view kHome = "~/";
  if (answer.substr(0, kHome.size()) == kHome) {
    return std::string(kHome) + ShellQuote(answer.substr(kHome.size()));
  }
  return ShellQuote(answer);
}

}  // namespace deploy
