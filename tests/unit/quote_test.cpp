/*
 * Checks the quoting of words for a shell command in two ways: against expected text, and by
 * letting a real bash read the result back. BashWords serves the second way and returns the words
 * as bash saw them, each ended by NUL. QuoteAnswer differs from ShellQuote in leaving a leading
 * "~/" for the shell to expand.
 */
#include "deploy/quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace deploy {
namespace {

// A single quote cannot stand inside single quotes, so each one closes the quotes, adds \' and
// opens them again: it's becomes 'it'\''s'. An empty word stays empty and gets no quotes.
TEST(ShellQuote, QuotesOnlyWhereNeeded) {
  struct Case {
    std::string word;
    std::string quoted;
  } cases[] = {
      {"", ""},
      {"demo", "demo"},
      {"/root/.kube/config", "/root/.kube/config"},
      {"registry:5000", "registry:5000"},
      {"a=1", "a=1"},
      {"user@host_%+,.-", "user@host_%+,.-"},
      {"de mo", "'de mo'"},
      {"demo;touch${IFS}/tmp/owned", "'demo;touch${IFS}/tmp/owned'"},
      {"$(id>/tmp/owned)", "'$(id>/tmp/owned)'"},
      {"it's", "'it'\\''s'"},
      {"'", "''\\'''"},
      {"~/x", "'~/x'"},
      {"a\"b`c\\d", "'a\"b`c\\d'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ShellQuote(c.word), c.quoted);
  }
}

// Bash expands a tilde only outside quotes, so just the prefix "~/" stays bare. "~" alone and
// "~user/x" are quoted and remain plain text.
TEST(QuoteAnswer, KeepsALeadingHomeOutsideTheQuotes) {
  struct Case {
    std::string answer;
    std::string quoted;
  } cases[] = {
      {"~/.kube/config", "~/.kube/config"},
      {"~/my kube/config", "~/'my kube/config'"},
      {"~/", "~/"},
      {"~user/x", "'~user/x'"},
      {"~", "'~'"},
      {"a~/b", "'a~/b'"},
      {"x y", "'x y'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(QuoteAnswer(c.answer), c.quoted);
  }
}

// What bash makes of `printf '%s\0' <quoted>`: the words it passes on, each ended by NUL.
std::string BashWords(const std::string& quoted) {
  // popen goes through /bin/sh: the script travels in the environment to stay out of its way.
  setenv("APP_QUOTE_SCRIPT", ("printf '%s\\0' " + quoted).c_str(), 1);
  FILE* pipe = popen("bash -c \"$APP_QUOTE_SCRIPT\"", "r");
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  // pclose also waits for the shell to end.
  pclose(pipe);
  return out;
}

TEST(ShellQuote, BashGivesTheWordBack) {
  // An empty word would not fit in this list: it is quoted as nothing, so bash would pass on no
  // word for it.
  std::vector<std::string> words = {
      "plain",
      "de mo",
      "it's",
      "''",
      "$(touch /tmp/app-quote-canary)",
      "`id`",
      "a;b|c&d",
      "$IFS",
      "*",
      "?",
      "[a]",
      "{a,b}",
      "\\",
      "\"",
      "!x",
      "a\tb",
      "\xc3\xa9t\xc3\xa9",
      "#x",
      "~x",
  };
  // All words go through one bash call, so a word that is split, expanded or lost shows in the
  // joined output.
  std::string all;
  std::string expected;
  for (const std::string& word : words) {
    all += ShellQuote(word) + " ";
    // The NUL has to be a char: a "\0" literal would add nothing, as it counts as an empty string.
    expected += word + '\0';
  }
  EXPECT_EQ(BashWords(all), expected);
}

TEST(QuoteAnswer, BashExpandsTheHomeAndKeepsTheRest) {
  // Copied into a string, because the setenv below may invalidate the pointer that getenv
  // returned.
  std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("HOME", "/home/op", 1);
  // The space and $(x) come back untouched in a single word; only the tilde was replaced.
  EXPECT_EQ(BashWords(QuoteAnswer("~/my kube/$(x)")), std::string("/home/op/my kube/$(x)") + '\0');
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace deploy
