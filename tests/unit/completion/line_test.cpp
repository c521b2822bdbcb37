#include "completion/line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace completion {
namespace {

using Strings = std::vector<std::string>;

TEST(SplitLine, FindsTheWordBeingCompleted) {
  struct Case {
    std::string line;
    Strings words;
    Strings finished;
    std::string current;
    std::string previous;
  } cases[] = {
      {"app", {}, {}, "app", ""},
      {"app ", {""}, {}, "", ""},
      {"app in", {"in"}, {}, "in", ""},
      {"app install ", {"install", ""}, {"install"}, "", "install"},
      {"  app \t  install\t\tx", {"install", "x"}, {"install"}, "x", "install"},
      {"app -version=", {"-version", ""}, {"-version"}, "", "-version"},
      {"app a=b c=d=", {"a=b", "c", "d", ""}, {"a=b", "c", "d"}, "", "d"},
      {"app x=y ", {"x=y", ""}, {"x=y"}, "", "x=y"},
      {"   ", {}, {}, "", ""},
      {"app 'a b'", {"'a", "b'"}, {"'a"}, "b'", "'a"},
      {"app\xc2\xa0u", {"u"}, {}, "u", ""},    // a no-break space separates words
      {"app \xe2\x80\x83", {""}, {}, "", ""},  // so does an em space at the end
      {"app \xff", {"\xff"}, {}, "\xff", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line: [" + c.line + "]");
    const CompletionLine line = SplitLine(c.line);
    EXPECT_EQ(line.Words, c.words);
    EXPECT_EQ(line.FinishedWords, c.finished);
    EXPECT_EQ(line.CurrentWord, c.current);
    EXPECT_EQ(line.PreviousWord, c.previous);
  }
}

}  // namespace
}  // namespace completion
