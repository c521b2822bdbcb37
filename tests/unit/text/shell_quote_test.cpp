#include "text/shell_quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell_words.h"

namespace text {
namespace {

using testing_shell::BashWords;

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
  // Bash has no escape inside single quotes, so "it's" closes the quote, adds \' and reopens it:
  // 'it'\''s'. An empty word yields no text at all, which is why the round trip below has no empty
  // word.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ShellQuote(c.word), c.quoted);
  }
}

TEST(ShellQuote, BashGivesTheWordBack) {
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
  std::string all;
  std::string expected;
  for (const std::string& word : words) {
    all += ShellQuote(word) + " ";
    // A NUL ends each expected word because a shell argument can hold spaces or tabs but never a
    // NUL.
    expected += word + '\0';
  }
  EXPECT_EQ(BashWords(all), expected);
}

TEST(ShellQuoteShown, ControlCharactersShowEscapedAndBashGivesTheBytesBack) {
  struct Case {
    std::string word;
    std::string quoted;
  } cases[] = {
      {"demo", "demo"},
      {"it's", "'it'\\''s'"},
      {"a=\x1b[1A\x1b[2K", "$'a=\\x1b[1A\\x1b[2K'"},
      // A hex digit after the escape is not taken into it.
      {"\x1b"
       "1b",
       "$'\\x1b1b'"},
      {"it's\a\\b\x7f", "$'it\\'s\\x07\\\\b\\x7f'"},
      {"$(id)`x`\"\t", "$'$(id)`x`\"\\x09'"},
      {"\xc2\x9b"
       "2J \xc3\xa9",
       "$'\\xc2\\x9b2J \xc3\xa9'"},
  };
  std::string all;
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(ShellQuoteShown(c.word), c.quoted);
    all += ShellQuoteShown(c.word) + " ";
    expected += c.word + '\0';
  }
  EXPECT_EQ(BashWords(all), expected);
}

TEST(ShellQuoteShown, BidirectionalAndInvisibleCharactersShowEscapedInEveryLocale) {
  struct Case {
    std::string word;
    std::string quoted;
  } cases[] = {
      // Written as \u202e, bash in the C locale would hand on the six characters \u202E.
      {"\xe2\x80\xaemoc.elpmaxe.www", "$'\\xe2\\x80\\xaemoc.elpmaxe.www'"},
      {"image.tag=\xe2\x80\xae"
       "3.2.1",
       "$'image.tag=\\xe2\\x80\\xae3.2.1'"},
      {"de\xe2\x81\xa6mo\xe2\x81\xa9", "$'de\\xe2\\x81\\xa6mo\\xe2\\x81\\xa9'"},
      {"it's\xe2\x80\x8f\\", "$'it\\'s\\xe2\\x80\\x8f\\\\'"},
      {"\xd8\x9c\xe2\x80\x8e\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x81\xa7\xe2\x81"
       "\xa8",
       "$'\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"
       "\\xe2\\x81\\xa7\\xe2\\x81\\xa8'"},
      {"a\xe2\x80\x8b"
       "b\xe2\x81\xa0"
       "c\xef\xbb\xbf",
       "$'a\\xe2\\x80\\x8bb\\xe2\\x81\\xa0c\\xef\\xbb\\xbf'"},
      // The joiners stay as they are, in the quoting they would have without the rest.
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
       "'\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7'"},
      {"x\xe2\x80\x8cy\x1b", "$'x\xe2\x80\x8cy\\x1b'"},
  };
  std::string all;
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(ShellQuoteShown(c.word), c.quoted);
    all += ShellQuoteShown(c.word) + " ";
    expected += c.word + '\0';
  }
  const char* const saved = std::getenv("LC_ALL");
  const std::string before = saved != nullptr ? saved : "";
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale, 1);
    EXPECT_EQ(BashWords(all), expected);
  }
  if (saved != nullptr) {
    setenv("LC_ALL", before.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST(ShellQuoteShown, ANulShowsAsItsEscapeWhereBashWouldEndTheWord) {
  const std::string word("de\0mo", 5);
  EXPECT_EQ(ShellQuoteShown(word), "$'de\\x00mo'");
  EXPECT_EQ(ShellQuoteShown(std::string("\0", 1)), "$'\\x00'");
  // Why a line with one must never run: bash hands on only what comes before it.
  EXPECT_EQ(BashWords(ShellQuoteShown(word)), std::string("de\0", 3));
}

TEST(FishQuote, FishGivesTheWordBack) {
  // A missing fish skips the test unless APP_REQUIRE_SHELLS is set, which turns the skip into a
  // failure.
  if (std::system("command -v fish >/dev/null 2>&1") != 0) {
    if (std::getenv("APP_REQUIRE_SHELLS") != nullptr) FAIL() << "fish is not installed";
    GTEST_SKIP() << "fish is not installed";
  }
  const std::vector<std::string> words = {
      "/opt/tools/app",
      "/tmp/a b/app",
      "it's",
      "back\\slash\\",
      "\\'",
      "$(touch canary)",
      "(echo x)",
      "{a,b}",
      "*",
      "~x",
      "%self",
      "a\tb",
      "\xc3\xa9t\xc3\xa9",
      "#x",
      "a;b|c&d",
  };
  std::string all;
  std::string expected;
  for (const std::string& word : words) {
    all += FishQuote(word) + " ";
    expected += word + '\0';
  }
  EXPECT_EQ(testing_shell::ShellWords("fish", all), expected);
  EXPECT_EQ(FishQuote("/opt/tools/app"), "/opt/tools/app");
  EXPECT_EQ(FishQuote("/a b/it's\\x"), "'/a b/it\\'s\\\\x'");
}

}  // namespace
}  // namespace text
