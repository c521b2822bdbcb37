#pragma once

#include <string>
#include <string_view>

namespace deploy {

// Quotes an operator's answer for the command line (text::ShellQuoteShown: a control, a
// bidirectional or an invisible character shows escaped, and still reaches Helm as typed; a NUL
// byte shows as \x00, and the line must not run: RefuseNul), except that a leading
// "~/" stays outside the quotes so that bash still expands it to the home directory, as
// operators expect of a kubeconfig path.
std::string QuoteAnswer(std::string_view answer);

}  // namespace deploy
