#include "cli/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using Strings = std::vector<std::string>;

// What the fake commands and completion saw during one dispatch.
struct Seen {
  int runs = 0;
  Strings run_args;
  int result = 1;
  std::string completion;  // "answer", "install app", "uninstall app"
  bool answer = false;
  sys::Error completion_error;
};
Seen* seen = nullptr;

struct FakeCommand {
  std::string Help() const { return "help"; }
  std::string Synopsis() const { return "foo command Synopsis"; }
  int Run(const Strings& args) const {
    ++seen->runs;
    seen->run_args = args;
    return seen->result;
  }
};

const CommandTable kTable = {
    {"upgrade", MakeCommand<FakeCommand>},
    {"install", MakeCommand<FakeCommand>},
};

const std::string kListing =
    "Usage: app [--version] [--help] <command> [<args>]\n\n"
    "Available commands are:\n"
    "    install    foo command Synopsis\n"
    "    upgrade    foo command Synopsis\n\n";

const std::string kInvalidFlags =
    "Invalid flags before the subcommand. If these flags are for\n"
    "the subcommand, please put them after the subcommand.\n\nhelp\n";

const std::string kBoth =
    "Either the autocomplete install or uninstall flag may be specified, but not both.";

Outcome DispatchWith(const Strings& args, std::string* err) {
  sys::Output out(err);
  Completion completion{[] {
                          seen->completion += "answer ";
                          return seen->answer;
                        },
                        [](std::string_view name) {
                          seen->completion += "install " + std::string(name);
                          return seen->completion_error;
                        },
                        [](std::string_view name) {
                          seen->completion += "uninstall " + std::string(name);
                          return seen->completion_error;
                        }};
  return Dispatch(args, Settings{"app", "1.0.1"}, kTable, completion, out);
}

TEST(Dispatch, OrderOfChecks) {
  struct Case {
    Strings args;
    int status;
    std::string err;
    sys::Error error;
    int runs;
  } cases[] = {
      {{}, 127, kListing, {}, 0},
      {{"--help"}, 0, kListing, {}, 0},
      {{"-help"}, 0, kListing, {}, 0},
      {{"-h", "-x"}, 0, kListing, {}, 0},
      {{"--version"}, 0, "1.0.1\n", {}, 0},
      {{"-v"}, 0, "1.0.1\n", {}, 0},
      {{"-version", "install"}, 0, "1.0.1\n", {}, 0},
      {{"--help", "--version"}, 0, "1.0.1\n", {}, 0},
      {{"install", "--version"}, 1, "", {}, 1},
      {{"install", "--help"}, 0, "help\n", {}, 0},
      {{"-h", "install"}, 0, "help\n", {}, 0},
      {{"unknown", "--help"}, 127, kListing, {}, 0},
      {{"-x", "install"}, 1, kInvalidFlags, {}, 0},
      {{"-", "install"}, 1, kInvalidFlags, {}, 0},
      {{"-x"}, 127, kListing, {}, 0},
      {{"--", "install"}, 127, kListing, {}, 0},
      {{"install", "--", "-h"}, 1, "", {}, 1},
      {{"Install"}, 127, kListing, {}, 0},
      {{""}, 127, kListing, {}, 0},
      {{"-autocomplete-install", "--autocomplete-uninstall"}, 1, "", kBoth, 0},
      {{"--help", "-autocomplete-install"}, 0, kListing, {}, 0},
      {{"upgrade", "x"}, 1, "", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Seen s;
    seen = &s;
    std::string err;
    Outcome outcome = DispatchWith(c.args, &err);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(s.runs, c.runs);
    EXPECT_EQ(s.completion, "answer ");
  }
}

TEST(Dispatch, CommandResultBecomesTheStatus) {
  struct Case {
    int result, status;
    std::string err;
  } cases[] = {{1, 1, ""}, {-1, -1, ""}, {0, 0, ""}, {-18511, 1, "help\n"}};
  for (const Case& c : cases) {
    Seen s;
    s.result = c.result;
    seen = &s;
    std::string err;
    Outcome outcome = DispatchWith({"install", "a", "-h"}, &err);
    // "-h" after the command word asks for the command's help, not a run.
    EXPECT_EQ(s.runs, 0);
    EXPECT_EQ(err, "help\n");
    err.clear();
    outcome = DispatchWith({"install", "a", "--", "-h"}, &err);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(s.run_args, (Strings{"a", "--", "-h"}));
    EXPECT_EQ(err, c.err);
  }
}

TEST(Dispatch, CompletionComesFirstAndInstallSkipsTheCommand) {
  Seen s;
  seen = &s;
  std::string err;
  s.answer = true;
  Outcome outcome = DispatchWith({"--version", "install", "-autocomplete-install"}, &err);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(s.completion, "answer ");

  s = Seen{};
  outcome = DispatchWith({"install", "-autocomplete-install"}, &err);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(s.runs, 0);
  EXPECT_EQ(s.completion, "answer install app");

  s = Seen{};
  s.completion_error = std::string("1 error occurred:\n\t* x\n\n");
  outcome = DispatchWith({"--autocomplete-uninstall"}, &err);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.error, s.completion_error);
  EXPECT_EQ(s.completion, "answer uninstall app");
}

}  // namespace
}  // namespace cli
