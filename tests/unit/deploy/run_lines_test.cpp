// The deploy loop: lines announced and run in order, and a run asked to stop between two lines.
#include "deploy/run_lines.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace deploy {
namespace {

const std::vector<CommandLine> kLines = {
    {true, "[INFO] first", "helm first"},
    {false, "[INFO] not wanted", "helm not wanted"},
    {true, "[INFO] second", "helm second"},
};

TEST(AnnounceAndRun, StopSignalBetweenTwoLinesEndsTheRunBeforeTheNextLine) {
  // The signal comes once the first line is over, as it would between two children: the tool
  // must neither die nor start the second line.
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::string text;
    sys::Output out(&text);
    std::vector<std::string> ran;
    const bool ok = AnnounceAndRun(out, kLines, [&](std::string_view line) {
      ran.emplace_back(line);
      ::kill(::getpid(), signal);
      return sys::Error();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(ran, std::vector<std::string>{"helm first"});
    EXPECT_EQ(text, "[INFO] first\nhelm first\n");
  }
}

TEST(AnnounceAndRun, StopSignalAfterTheLastLineFailsTheRun) {
  std::string text;
  sys::Output out(&text);
  int runs = 0;
  const bool ok = AnnounceAndRun(out, kLines, [&](std::string_view) {
    if (++runs == 2) ::kill(::getpid(), SIGTERM);
    return sys::Error();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(text, "[INFO] first\nhelm first\n[INFO] second\nhelm second\n");
}

TEST(AnnounceAndRun, WithoutSignalsEveryLineRunsUntilOneFails) {
  struct Case {
    std::string fail_on;
    bool ok;
    std::vector<std::string> ran;
  } cases[] = {
      {"", true, {"helm first", "helm second"}},
      {"helm first", false, {"helm first"}},
      {"helm second", false, {"helm first", "helm second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_on);
    std::string text;
    sys::Output out(&text);
    std::vector<std::string> ran;
    const bool ok = AnnounceAndRun(out, kLines, [&](std::string_view line) {
      ran.emplace_back(line);
      return line == c.fail_on ? sys::Error("exit status 1") : sys::Error();
    });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(ran, c.ran);
  }
}

TEST(AnnounceAndRun, ARefusedWantedLineStopsTheRunBeforeAnyLineRuns) {
  // Wherever the refused line stands, nothing runs: the first wanted line is announced and fails
  // to start, as the runner reports a line it could not start. A refusal on a line that is not
  // wanted counts for nothing.
  const sys::Error refusal("the answer for Others holds a NUL byte, which no argument can carry");
  const std::string failed =
      "cmd.Start() failed with 'the answer for Others holds a NUL byte, which no argument can "
      "carry'\n";
  struct Case {
    std::string name;
    std::vector<CommandLine> lines;
    bool ok;
    std::string text;
    std::vector<std::string> ran;
  } cases[] = {
      {"on the last line",
       {{true, "[INFO] first", "helm first"},
        {false, "[INFO] not wanted", "helm not wanted"},
        {true, "[INFO] second", "helm second", refusal}},
       false,
       "[INFO] first\nhelm first\n" + failed,
       {}},
      {"on the first line",
       {{false, "[INFO] not wanted", "helm not wanted"},
        {true, "[INFO] first", "helm first", refusal},
        {true, "[INFO] second", "helm second"}},
       false,
       "[INFO] first\nhelm first\n" + failed,
       {}},
      {"on a line not wanted",
       {{true, "[INFO] first", "helm first"},
        {false, "[INFO] not wanted", "helm not wanted", refusal},
        {true, "[INFO] second", "helm second"}},
       true,
       "[INFO] first\nhelm first\n[INFO] second\nhelm second\n",
       {"helm first", "helm second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    sys::Output out(&text);
    std::vector<std::string> ran;
    const bool ok = AnnounceAndRun(out, c.lines, [&](std::string_view line) {
      ran.emplace_back(line);
      return sys::Error();
    });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(ran, c.ran);
  }
}

}  // namespace
}  // namespace deploy
