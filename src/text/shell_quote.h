#pragma once

#include <string>
#include <string_view>

namespace text {

// Quotes `word` for bash (and any POSIX shell) so that it stays exactly one literal word.
// A word made only of letters, digits and _ @ % + = : , . / - is returned unchanged, and so is
// the empty word; anything else is single-quoted, with ' written as '\''.
std::string ShellQuote(std::string_view word);

// The same for fish, whose single quotes treat \ and ' as escapes: a safe word without "%" is
// returned unchanged; anything else is single-quoted with \ written as \\ and ' as \'.
std::string FishQuote(std::string_view word);

}  // namespace text
