/*
 * Checks that quoting a typed answer leaves a leading ~/ for the shell to expand and makes the
 * rest literal, first as text and then through bash itself.
 */
#include "deploy/quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell_words.h"

namespace deploy {
namespace {

using testing_shell::BashWords;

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

TEST(QuoteAnswer, BashExpandsTheHomeAndKeepsTheRest) {
  std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("HOME", "/home/op", 1);
  // The single closing NUL shows that bash saw one word, with $(x) kept as text.
  EXPECT_EQ(BashWords(QuoteAnswer("~/my kube/$(x)")), std::string("/home/op/my kube/$(x)") + '\0');
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace deploy
