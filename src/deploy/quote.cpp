/*
 * Quotes one answer; only an exact "~/" start is split off, so "~" alone goes whole to ShellQuote.
 */
#include "deploy/quote.h"

#include "text/shell_quote.h"

namespace deploy {

std::string QuoteAnswer(std::string_view answer) {
  constexpr std::string_view kHome = "~/";
  if (answer.substr(0, kHome.size()) == kHome) {
    return std::string(kHome) + text::ShellQuote(answer.substr(kHome.size()));
  }
  return text::ShellQuote(answer);
}

}  // namespace deploy
