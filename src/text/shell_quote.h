#pragma once

#include <string>
#include <string_view>

namespace text {

// Quotes `word` for bash (and any POSIX shell) so that it stays exactly one literal word.
// A word made only of letters, digits and _ @ % + = : , . / - is returned unchanged, and so is
// the empty word; anything else is single-quoted, with ' written as '\''.
std::string ShellQuote(std::string_view word);

// As ShellQuote, but a word that holds a character shown escaped (text::IsShownEscaped: a control,
// a bidirectional or an invisible one) is written in bash's $'...' form instead, each byte of
// those characters as \xHH, \ as \\ and ' as \': the line can then be shown on a terminal as it
// is, and bash still hands the program the very bytes typed, in any locale. A NUL byte shows as
// \x00 too, but bash ends the word there: whoever composes a line must refuse such a word.
std::string ShellQuoteShown(std::string_view word);

// The same for fish, whose single quotes treat \ and ' as escapes: a safe word without "%" is
// returned unchanged; anything else is single-quoted with \ written as \\ and ' as \'.
std::string FishQuote(std::string_view word);

}  // namespace text
