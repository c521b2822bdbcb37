// Completion requests seen from outside: a shell sets COMP_LINE and reads the candidate words,
// one per line, from standard output. A request must answer and do nothing else, whatever the
// process arguments say, and it must be cheap and silent unless COMP_DEBUG asks for a trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"
#include "stranger.h"
#include "texts.h"
#include "uids.h"

namespace {

using e2e::kListing;
using e2e::Sandbox;
using e2e::Visible;

namespace fs = std::filesystem;

using Words = std::vector<std::string>;

// The date and time of a debug line's stamp ("complete YYYY/MM/DD hh:mm:ss"), as its six
// captures give them; whether daylight saving applies is left to mktime.
std::tm StampOf(const std::smatch& m) {
  std::tm stamp = {};
  stamp.tm_year = std::stoi(m[1]) - 1900;
  stamp.tm_mon = std::stoi(m[2]) - 1;
  stamp.tm_mday = std::stoi(m[3]);
  stamp.tm_hour = std::stoi(m[4]);
  stamp.tm_min = std::stoi(m[5]);
  stamp.tm_sec = std::stoi(m[6]);
  stamp.tm_isdst = -1;
  return stamp;
}

const Words kCommands = {"install", "upgrade"};
const Words kFlags = {"-autocomplete-install", "-autocomplete-uninstall", "-help", "-version"};

Words Sorted(Words words) {
  std::sort(words.begin(), words.end());
  return words;
}

Words Join(const Words& a, const Words& b) {
  Words all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// The candidates as a shell reads them: the order carries no meaning, but every line must be
// finished and no candidate may come twice.
Words CandidateLines(const std::string& out) {
  Words lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!out.empty() && out.back() != '\n') lines.push_back("(last line not ended by \\n)");
  return Sorted(lines);
}

struct Request {
  std::string line;  // COMP_LINE
  Words candidates;
};

void ExpectCandidates(const std::vector<Request>& cases) {
  for (const Request& c : cases) {
    SCOPED_TRACE("COMP_LINE=" + Visible(c.line));
    Sandbox box;
    const e2e::RunResult result = box.Run({}, "", {{"COMP_LINE", c.line}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(CandidateLines(result.out), Sorted(c.candidates)) << "stdout: " << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(box.helm.Calls().empty());
  }
}

TEST(CompletionRequest, CommandWordsAreOfferedUntilOneIsTyped) {
  ExpectCandidates({
      {"app ", kCommands},
      {"app in", {"install"}},
      {"app up", {"upgrade"}},
      {"app i", {"install"}},
      {"app install", {"install"}},
      {"app upgrade", {"upgrade"}},
      {"app x", {}},
      {"app installx", {}},
      // Byte-wise, case-sensitive prefixes.
      {"app IN", {}},
      {"app In", {}},
      // A word is offered only when it begins with what was typed, not when it merely holds it.
      {"app grade", {}},
      {"app stall", {}},
      {"app nstall", {}},
      // The word being completed is "app" itself, which no candidate begins with.
      {"app", {}},
      // Once a command word is finished nothing follows it: the commands take no completion.
      {"app install ", {}},
      {"app upgrade ", {}},
      {"app upgrade -", {}},
      {"app install in", {}},
      {"app install -h", {}},
      {"app foo install ", {}},
      {"app -help upgrade ", {}},
      // Words that are not command words do not end the offer.
      {"app -help ", kCommands},
      {"app foo ", kCommands},
      {"app foo in", {"install"}},
      {"app foo bar up", {"upgrade"}},
      {"app -autocomplete-install ", kCommands},
      {"app --version ", kCommands},
      // The first word is the command as typed, whatever it says.
      {"/usr/local/bin/app in", {"install"}},
      {"install ", kCommands},
      {"upgrade in", {"install"}},
  });
}

TEST(CompletionRequest, FlagWordsAreOfferedForAWordBeginningWithADash) {
  ExpectCandidates({
      {"app -", kFlags},
      {"app -auto", {"-autocomplete-install", "-autocomplete-uninstall"}},
      {"app -autocomplete-u", {"-autocomplete-uninstall"}},
      {"app -h", {"-help"}},
      {"app -help", {"-help"}},
      {"app -v", {"-version"}},
      {"app foo -", kFlags},
      {"app -help -", kFlags},
      // The other forms the dispatcher accepts are not offered.
      {"app --", {}},
      {"app --h", {}},
      {"app --auto", {}},
      {"app -H", {}},
      {"app -x", {}},
      {"app -install", {}},
      {"app -uninstall", {}},
  });
}

TEST(CompletionRequest, LineIsSplitAtWhiteSpaceAndTheLastWordAtEqualsSigns) {
  ExpectCandidates({
      {"app   in", {"install"}},
      {"   app in", {"install"}},
      {"  app    -auto", {"-autocomplete-install", "-autocomplete-uninstall"}},
      {"app  ", kCommands},
      {"app   foo    ", kCommands},
      {"app\tin", {"install"}},
      {"app\t", kCommands},
      {"app \t up", {"upgrade"}},
      {"app install\t", {}},
      {"app \t install \t ", {}},
      // Only white space: no word at all is typed, and the word being completed is empty.
      {" ", kCommands},
      {"   ", kCommands},
      // "=" splits the last word only; "x=" leaves an empty word to complete.
      {"app -version=", kCommands},
      {"app -version=in", {"install"}},
      {"app -version=-a", {"-autocomplete-install", "-autocomplete-uninstall"}},
      {"app foo=bar=", kCommands},
      {"app foo=up", {"upgrade"}},
      {"app install=", {}},
      {"app x=install ", kCommands},
      {"app =", kCommands},
      // Quotes and backslashes are ordinary characters.
      {"app 'in", {}},
      {"app \"install\" ", kCommands},
      {"app install\\ ", kCommands},
      {"app in\\", {}},
  });
}

TEST(CompletionRequest, CursorPositionAndShellArgumentsAreIgnored) {
  // bash passes the command name, the current word and the previous word as arguments and the
  // cursor position in COMP_POINT; only COMP_LINE counts, as if the cursor stood at its end.
  struct Case {
    std::string line;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    Words candidates;
  };
  const std::vector<Case> cases = {
      {"app in", {"app", "in", "app"}, {{"COMP_POINT", "6"}}, {"install"}},
      {"app in", {}, {{"COMP_POINT", "3"}}, {"install"}},
      {"app install ", {"app", "", "install"}, {{"COMP_POINT", "4"}}, {}},
      {"app ", {"app", "up", "app"}, {{"COMP_POINT", "0"}}, kCommands},
      {"app -", {"x", "y"}, {{"COMP_CWORD", "5"}, {"COMP_WORDS", "app install"}}, kFlags},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("COMP_LINE=" + Visible(c.line));
    Sandbox box;
    std::map<std::string, std::string> env = c.env;
    env["COMP_LINE"] = c.line;
    const e2e::RunResult result = box.Run(c.args, "", env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(CandidateLines(result.out), Sorted(c.candidates)) << "stdout: " << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST(CompletionRequest, RequestAnswersAndActsOnNoArgument) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {"install"},
      {"upgrade"},
      {"--version"},
      {"-v"},
      {"--help"},
      {"install", "--help"},
      {"-x", "install"},
      {"unknown"},
      {"-autocomplete-install", "--autocomplete-uninstall"},
  };
  for (const auto& args : argument_lists) {
    std::string shown;
    for (const auto& arg : args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    Sandbox box;
    const e2e::RunResult result = box.Run(args, "", {{"COMP_LINE", "app up"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "upgrade\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(box.helm.Calls().empty());
  }
}

// Every file under `root` with its content and mode, to show that a run changed nothing.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    const auto perms = static_cast<int>(entry.symlink_status().permissions());
    if (entry.is_symlink()) {
      tree[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "dir " + std::to_string(perms);
    } else {
      tree[name] = "file " + std::to_string(perms) + " " + e2e::ReadFile(entry.path());
    }
  }
  return tree;
}

TEST(CompletionRequest, HookFlagsNextToARequestTouchNoFile) {
  if (!e2e::StrangerHome::Available()) GTEST_SKIP() << "needs root and setpriv";
  e2e::StrangerHome home(e2e::TestUid(e2e::UidBand::kCompletionRequest));
  const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
  // Every shell present, and bash already holding a line, so that either flag would change a
  // file if it were acted on.
  home.Write(".bashrc", "export A=1\n\ncomplete -C " + app + " app\n");
  home.Write(".zshrc", "");
  home.MakeDir(".config/fish");

  const std::vector<std::vector<std::string>> argument_lists = {
      {"-autocomplete-install"},
      {"--autocomplete-install"},
      {"-autocomplete-uninstall"},
      {"--autocomplete-uninstall"},
      {"install", "-autocomplete-install"},
  };
  for (const auto& args : argument_lists) {
    SCOPED_TRACE(args[0]);
    const auto before = Tree(home.home());
    e2e::RunOptions options = home.Options({app});
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.set_env["COMP_LINE"] = "app -autocomplete-i";
    const e2e::RunResult result = e2e::Run(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "-autocomplete-install\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Tree(home.home()), before);
    EXPECT_TRUE(home.TempCopies().empty());
  }
}

TEST(CompletionRequest, EmptyLineMeansAnOrdinaryRun) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Case> cases = {
      {{}, "", kListing, 127},
      {{"--version"}, "", "1.0.1\n", 0},
      {{"--help"}, "", kListing, 0},
      {{"unknown"}, "", kListing, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
    for (const std::string debug : {"", "1"}) {
      SCOPED_TRACE("COMP_DEBUG=" + Visible(debug));
      Sandbox box;
      std::map<std::string, std::string> env = {{"COMP_LINE", ""}};
      if (!debug.empty()) env["COMP_DEBUG"] = debug;
      const e2e::RunResult result = box.Run(c.args, "", env);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.out, c.out);
      // No trace either: the request check stops before its first debug line.
      EXPECT_EQ(result.err, c.err);
    }
  }

  // The command runs as it would without the variable.
  Sandbox box;
  const e2e::RunResult result = box.Run({"install"}, "", {{"COMP_LINE", ""}, {"COMP_DEBUG", "1"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("Please input install namespace\n", 0), 0u) << result.out;
  const auto calls = box.helm.Calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_GE(calls[0].size(), 2u);
  EXPECT_EQ(calls[0][0], "install");
  EXPECT_EQ(calls[0][1], "vek");
}

TEST(CompletionDebug, DebugSetWithoutARequestWritesNoTrace) {
  Sandbox box;
  const e2e::RunResult result = box.Run({"--version"}, "", {{"COMP_DEBUG", "1"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "1.0.1\n");
}

TEST(CompletionDebug, EmptyDebugVariableWritesNoTrace) {
  Sandbox box;
  const e2e::RunResult result = box.Run({}, "", {{"COMP_LINE", "app in"}, {"COMP_DEBUG", ""}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "install\n");
  EXPECT_EQ(result.err, "");
}

// A word list as the trace prints it: "[a b c]", or "[]"; compared without regard to order.
testing::AssertionResult ListIs(const std::string& printed, const Words& expected) {
  if (printed.size() < 2 || printed.front() != '[' || printed.back() != ']') {
    return testing::AssertionFailure() << "not a bracketed list: " << Visible(printed);
  }
  const std::string inner = printed.substr(1, printed.size() - 2);
  Words words;
  if (!inner.empty()) {
    size_t start = 0;
    for (;;) {
      const size_t blank = inner.find(' ', start);
      words.push_back(inner.substr(start, blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
  }
  if (Sorted(words) != Sorted(expected)) {
    std::string want;
    for (const auto& word : Sorted(expected)) want += " " + word;
    return testing::AssertionFailure()
           << "list " << Visible(printed) << " is not (in any order)" << want;
  }
  return testing::AssertionSuccess();
}

TEST(CompletionDebug, TraceAppearsTwiceOnStandardErrorFirstWithEmptyLists) {
  struct Case {
    std::string line;
    std::string current;
    Words options;
    Words matches;
  };
  const Words all = Join(kCommands, kFlags);
  const std::vector<Case> cases = {
      {"app -auto", "-auto", all, {"-autocomplete-install", "-autocomplete-uninstall"}},
      {"app ", "", kCommands, kCommands},
      {"app x", "x", kCommands, {}},
      {"  app  in", "in", kCommands, {"install"}},
      {"app -version=", "", kCommands, kCommands},
      {"app install ", "", {}, {}},
  };
  const std::regex stamped(R"(complete (\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) (.*))");

  for (const Case& c : cases) {
    SCOPED_TRACE("COMP_LINE=" + Visible(c.line));
    Sandbox box;
    const std::time_t before = std::time(nullptr);
    const e2e::RunResult result = box.Run({}, "", {{"COMP_LINE", c.line}, {"COMP_DEBUG", "1"}});
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(result.status, 0);
    // The trace does not disturb what the shell reads.
    EXPECT_EQ(CandidateLines(result.out), Sorted(c.matches)) << "stdout: " << result.out;

    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n');
    std::vector<std::string> lines;
    std::istringstream in(result.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u) << result.err;

    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE("trace line " + std::to_string(i + 1) + ": " + Visible(lines[i]));
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, stamped));
      // The local date and time of the run.
      std::tm stamp = StampOf(m);
      const std::time_t when = std::mktime(&stamp);
      EXPECT_GE(when, before - 1);
      EXPECT_LE(when, after + 1);

      const std::string message = m[7];
      const bool first_round = i < 4;
      switch (i % 4) {
        case 0:
          EXPECT_EQ(message, "Completing line: " + c.line);
          break;
        case 1:
          EXPECT_EQ(message, "Completing last field: " + c.current);
          break;
        case 2:
          ASSERT_EQ(message.rfind("Options: ", 0), 0u);
          EXPECT_TRUE(ListIs(message.substr(9), first_round ? Words{} : c.options));
          break;
        case 3:
          ASSERT_EQ(message.rfind("Matches: ", 0), 0u);
          EXPECT_TRUE(ListIs(message.substr(9), first_round ? Words{} : c.matches));
          break;
      }
    }
  }
}

// The time stamp is the local time of the run, in the zone its TZ names: a stamp in UTC would
// pass the test above, which runs in UTC.
TEST(CompletionDebug, TimeStampIsInTheRunsLocalZone) {
  struct Zone {
    std::string tz;
    long east_of_utc;  // seconds
  };
  const std::vector<Zone> zones = {{"XST-5", 5 * 3600}, {"YST+7:30", -(7 * 3600 + 1800)}};
  const std::regex stamped(R"(complete (\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) .*)");
  for (const Zone& zone : zones) {
    SCOPED_TRACE("TZ=" + zone.tz);
    Sandbox box;
    const std::time_t before = std::time(nullptr);
    const e2e::RunResult result =
        box.Run({}, "", {{"COMP_LINE", "app in"}, {"COMP_DEBUG", "1"}, {"TZ", zone.tz}});
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(result.status, 0);
    std::istringstream in(result.err);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << result.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, stamped)) << Visible(line);
    std::tm stamp = StampOf(m);
    // The wall clock of that zone, read back as the moment it stands for.
    const std::time_t when = ::timegm(&stamp) - zone.east_of_utc;
    EXPECT_GE(when, before - 1) << line;
    EXPECT_LE(when, after + 1) << line;
  }
}

}  // namespace
