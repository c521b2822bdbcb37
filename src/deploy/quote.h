#pragma once

#include <string>
#include <string_view>

namespace deploy {

// Quotes an operator's answer for the command line (text::ShellQuoteShown: a control character
// shows escaped, and still reaches Helm as typed), except that a leading
// "~/" stays outside the quotes so that bash still expands it to the home directory, as
// operators expect of a kubeconfig path.
std::string QuoteAnswer(std::string_view answer);

}  // namespace deploy
