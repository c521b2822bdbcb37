#include "sys/line_mark.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace sys {
namespace {

TEST(LineMark, EachLineHasAValueOfItsOwn) {
  const LineMark first = LineMark::Next();
  const LineMark second = LineMark::Next();
  // "APP_LINE=<process ID>-<16 hexadecimal digits>-<line number>", the token the same for every
  // line of the run.
  const std::string prefix = "APP_LINE=" + std::to_string(::getpid()) + "-";
  ASSERT_TRUE(first.entry().starts_with(prefix)) << first.entry();
  const std::string token = first.entry().substr(prefix.size(), 17);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), 16u) << token;
  EXPECT_EQ(token.back(), '-');
  EXPECT_TRUE(second.entry().starts_with(prefix + token)) << second.entry();
  const unsigned long line = std::stoul(first.entry().substr(prefix.size() + 17));
  EXPECT_EQ(second.entry(), prefix + token + std::to_string(line + 1));
}

TEST(LineMark, FoundOnlyAsAWholeEntry) {
  const LineMark mark = LineMark::Next();
  const std::string entry = mark.entry();
  const std::string nul(1, '\0');
  struct Case {
    std::string what;
    std::string environment;
    bool in;
  } cases[] = {
      {"the only entry", entry + nul, true},
      {"the last entry, without its NUL", "A=1" + nul + entry, true},
      {"between others", "A=1" + nul + entry + nul + "B=2" + nul, true},
      {"the first of several", entry + nul + "B=2" + nul, true},
      {"none", "", false},
      {"other entries only", "A=1" + nul + "B=2" + nul, false},
      // Line 1's mark is the start of line 10's.
      {"a longer value", entry + "0" + nul, false},
      {"a shorter value", entry.substr(0, entry.size() - 1) + nul, false},
      {"inside another entry's value", "OLD=" + entry + nul, false},
      {"after another name", "X" + entry + nul, false},
      {"another line's mark", LineMark::Next().entry() + nul, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mark.In(c.environment), c.in);
  }
}

}  // namespace
}  // namespace sys
