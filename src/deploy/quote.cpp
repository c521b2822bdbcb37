#include "deploy/quote.h"

#include "text/shell_quote.h"

namespace deploy {

std::string QuoteAnswer(std::string_view answer) {
  constexpr std::string_view kHome = "~/";
  if (answer.substr(0, kHome.size()) == kHome) {
    return std::string(kHome) + text::ShellQuoteShown(answer.substr(kHome.size()));
  }
  return text::ShellQuoteShown(answer);
}

}  // namespace deploy
