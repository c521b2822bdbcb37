#pragma once

#include <string>
#include <string_view>

namespace deploy {

// Quotes `word` for bash so that it reaches the command as exactly one literal argument.
// A word made only of letters, digits and _ @ % + = : , . / - is returned unchanged, and so is
// the empty word; anything else is single-quoted, with ' written as '\''.
std::string ShellQuote(std::string_view word);

// ShellQuote for an operator's answer, except that a leading "~/" stays outside the quotes so
// that bash still expands it to the home directory, as operators expect of a kubeconfig path.
std::string QuoteAnswer(std::string_view answer);

}  // namespace deploy
