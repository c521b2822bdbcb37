// Answering a request: the matching words on standard output, and the debug trace.
#include "completion/answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace completion {
namespace {

using Strings = std::vector<std::string>;

const Strings kCommandWords = {"install", "upgrade"};

// Flags are offered only once a dash is typed and only before a command word, so "app upgrade -"
// gets nothing. A finished word that is no command changes nothing: "app foo " still offers both
// commands. "app -version=" does too, because the equals sign leaves an empty current word.
// Matching respects case and finds nothing for "--", as the flags have one dash.
TEST(AnswerCompletion, OffersTheMatchingWords) {
  const Strings kFlags = {"-autocomplete-install", "-autocomplete-uninstall", "-help", "-version"};
  struct Case {
    std::string line;
    Strings answer;
  } cases[] = {
      {"app ", {"install", "upgrade"}},
      {"app in", {"install"}},
      {"app up", {"upgrade"}},
      {"app x", {}},
      {"app", {}},
      {"app -", kFlags},
      {"app -auto", {"-autocomplete-install", "-autocomplete-uninstall"}},
      {"app -h", {"-help"}},
      {"app --", {}},
      {"app install ", {}},
      {"app upgrade ", {}},
      {"app upgrade -", {}},
      {"app install in", {}},
      {"app -help ", {"install", "upgrade"}},
      {"app foo ", {"install", "upgrade"}},
      {"app -version=", {"install", "upgrade"}},
      {"   app     i", {"install"}},
      {"/usr/local/bin/app ", {"install", "upgrade"}},
      {"app Install", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line: [" + c.line + "]");
    std::string out;
    sys::Output output(&out);
    // A log with no output behind it stays silent, so only the answer is collected.
    const DebugLog quiet(nullptr);
    EXPECT_TRUE(AnswerCompletion(c.line.c_str(), kCommandWords, output, quiet));
    // The order carries no meaning; compare as sorted lines.
    Strings got;
    // Each pass takes one word up to its newline, so the loop counts on the output ending in one.
    for (size_t start = 0; start < out.size();) {
      const size_t end = out.find('\n', start);
      got.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    std::sort(got.begin(), got.end());
    Strings want = c.answer;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

// A null line and an empty line both mean that no completion was asked for: the call returns false
// and leaves the output and the log untouched.
TEST(AnswerCompletion, AnOrdinaryRunIsNotARequest) {
  std::string out;
  sys::Output output(&out);
  std::string log;
  sys::Output log_output(&log);
  const DebugLog debug(&log_output);
  EXPECT_FALSE(AnswerCompletion(nullptr, kCommandWords, output, debug));
  EXPECT_FALSE(AnswerCompletion("", kCommandWords, output, debug));
  EXPECT_EQ(out, "");
  EXPECT_EQ(log, "");
}

TEST(AnswerCompletion, DebugLinesComeTwiceTheFirstTimeWithoutTheTree) {
  std::string out;
  sys::Output output(&out);
  std::string log;
  sys::Output log_output(&log);
  const DebugLog debug(&log_output);
  // The two blanks are deliberate input: the log must show the line as it was given, not as it was
  // split.
  EXPECT_TRUE(AnswerCompletion("app  u", kCommandWords, output, debug));
  EXPECT_EQ(out, "upgrade\n");

  // The time differs on each run, so the stamps are cut out before the messages are compared.
  const std::regex stamp("complete \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} ");
  const std::string messages = std::regex_replace(log, stamp, "");
  EXPECT_EQ(messages,
            "Completing line: app  u\n"
            "Completing last field: u\n"
            "Options: []\n"
            "Matches: []\n"
            "Completing line: app  u\n"
            "Completing last field: u\n"
            "Options: [install upgrade]\n"
            "Matches: [upgrade]\n");
  // Each stamp is 29 characters long and there are eight messages, so exactly 232 characters must
  // have been removed. The sample stamp serves only for its length.
  EXPECT_EQ(messages.size() + 8 * std::string("complete 2026/12/16 02:39:09 ").size(), log.size());
}

}  // namespace
}  // namespace completion
