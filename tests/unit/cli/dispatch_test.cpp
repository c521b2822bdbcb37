/*
 * Checks which action, exit status, output and error Dispatch chooses for a list of arguments, and
 * how HooksDone turns the result of hook work into an exit. DispatchWith runs Dispatch on a table
 * of fake commands and collects the printed text in a string. The fakes keep no record of being
 * called, so the tests tell from the returned status whether a command ran.
 */
#include "cli/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using Strings = std::vector<std::string>;

// The fake commands hold nothing, as the real ones: a run shows in the status alone. This one
// answers kRan plus the number of arguments it got.
constexpr int kRan = 1000;

std::string FakeHelp() { return "help"; }
std::string FakeSynopsis() { return "foo command Synopsis"; }
// Two arguments give 1002, so the status shows both that the command ran and how many arguments
// reached it.
int RunCountingArgs(const Strings& args) { return kRan + static_cast<int>(args.size()); }

// "upgrade" is entered first, yet kListing expects "install" first: the listing must not depend on
// the order written here.
const CommandTable kTable = {
    {"upgrade", {FakeHelp, FakeSynopsis, RunCountingArgs}},
    {"install", {FakeHelp, FakeSynopsis, RunCountingArgs}},
};

const std::string kListing =
    "Usage: app [--version] [--help] <command> [<args>]\n\n"
    "Available commands are:\n"
    "    install    foo command Synopsis\n"
    "    upgrade    foo command Synopsis\n\n";

// The last line is what FakeHelp returns, so the message is followed by the help of the command
// that was named.
const std::string kInvalidFlags =
    "Invalid flags before the subcommand. If these flags are for\n"
    "the subcommand, please put them after the subcommand.\n\nhelp\n";

// This is expected in the outcome's error, not in the printed text, and has no newline at its end.
const std::string kBoth =
    "Either the autocomplete install or uninstall flag may be specified, but not both.";

// The Output writes into the caller's string, which must outlive the call. The defaults stand for
// an ordinary run with the shared table.
Outcome DispatchWith(const Strings& args, std::string* err, bool completion_request = false,
                     const CommandTable& table = kTable) {
  sys::Output out(err);
  return Dispatch(args, completion_request, Settings{"app", "1.0.1"}, table, out);
}

// The rows fix the order in which the checks win. Version beats help, so {"--help", "--version"}
// prints 1.0.1. An unknown flag gives status 1 only when a known command follows: {"-x",
// "install"} is refused, but {"-x"} alone ends with 127 and the listing. {"install", "--version"}
// runs the command with one argument and gives 1001.
TEST(Dispatch, OrderOfChecks) {
  struct Case {
    Strings args;
    int status;
    std::string err;
    // Kept apart from err because the row with both autocomplete flags returns an error while
    // printing nothing.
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
      {{"install", "--version"}, kRan + 1, "", {}, 1},
      {{"install", "--help"}, 0, "help\n", {}, 0},
      {{"-h", "install"}, 0, "help\n", {}, 0},
      {{"unknown", "--help"}, 127, kListing, {}, 0},
      {{"-x", "install"}, 1, kInvalidFlags, {}, 0},
      {{"-", "install"}, 1, kInvalidFlags, {}, 0},
      {{"-x"}, 127, kListing, {}, 0},
      {{"--", "install"}, 127, kListing, {}, 0},
      {{"install", "--", "-h"}, kRan + 2, "", {}, 1},
      {{"Install"}, 127, kListing, {}, 0},
      {{""}, 127, kListing, {}, 0},
      {{"-autocomplete-install", "--autocomplete-uninstall"}, 1, "", kBoth, 0},
      {{"--help", "-autocomplete-install"}, 0, kListing, {}, 0},
      {{"upgrade", "x"}, kRan + 1, "", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string err;
    Outcome outcome = DispatchWith(c.args, &err);
    EXPECT_EQ(outcome.action, Action::kExit);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(outcome.error, c.error);
    // The other statuses in the table are 0, 1 and 127, so a value of 1000 or more can come only
    // from RunCountingArgs.
    EXPECT_EQ(outcome.status >= kRan, c.runs == 1);
  }
}

// Answers its result only when it got exactly the arguments after "install" below.
template <int kResult>
int RunReturning(const Strings& args) {
  // With any other arguments the answer is 1000, which no row expects, so wrongly passed arguments
  // show up as a wrong status.
  return args == Strings{"a", "--", "-h"} ? kResult : kRan;
}

TEST(Dispatch, CommandResultBecomesTheStatus) {
  // The results 1, -1 and 0 become the status unchanged and print nothing. The result -18511 is
  // the exception: it becomes status 1 and the command's help is printed.
  struct Case {
    int (*run)(const Strings&);
    int status;
    std::string err;
  } cases[] = {{RunReturning<1>, 1, ""},
               {RunReturning<-1>, -1, ""},
               {RunReturning<0>, 0, ""},
               {RunReturning<-18511>, 1, "help\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const CommandTable table = {{"install", {FakeHelp, FakeSynopsis, c.run}}};
    std::string err;
    // "-h" after the command word asks for the command's help, not a run.
    Outcome outcome = DispatchWith({"install", "a", "-h"}, &err, false, table);
    // Status 0 holds for every row, including those whose function would have returned something
    // else.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(err, "help\n");
    // Both calls share this string, so the help from the first must not remain when the second is
    // compared.
    err.clear();
    outcome = DispatchWith({"install", "a", "--", "-h"}, &err, false, table);
    EXPECT_EQ(outcome.action, Action::kExit);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(err, c.err);
  }
}

TEST(Dispatch, CompletionComesFirstAndItsWorkIsLeftToTheEntryPoint) {
  // A completion request wins even over "--version". Without one, an autocomplete flag decides the
  // action on either side of the command word.
  struct Case {
    Strings args;
    bool completion_request;
    Action action;
  } cases[] = {
      {{"--version", "install", "-autocomplete-install"}, true, Action::kAnswerCompletion},
      {{"install"}, true, Action::kAnswerCompletion},
      {{"install", "-autocomplete-install"}, false, Action::kInstallHooks},
      {{"--autocomplete-install"}, false, Action::kInstallHooks},
      {{"--autocomplete-uninstall"}, false, Action::kUninstallHooks},
      {{"upgrade", "-autocomplete-uninstall"}, false, Action::kUninstallHooks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string err;
    Outcome outcome = DispatchWith(c.args, &err, c.completion_request);
    EXPECT_EQ(outcome.action, c.action);
    // Neither the version nor a command ran.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(outcome.error);
  }
}

TEST(HooksDone, AFailureEndsWithStatusOneAndItsError) {
  // The text has the form that ErrorList produces, and HooksDone must hand it on unchanged.
  const sys::Error error = std::string("1 error occurred:\n\t* x\n\n");
  Outcome outcome = HooksDone(error);
  EXPECT_EQ(outcome.action, Action::kExit);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.error, error);

  // An empty error means the hook work succeeded, which gives status 0.
  outcome = HooksDone({});
  EXPECT_EQ(outcome.action, Action::kExit);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.error);
}

}  // namespace
}  // namespace cli
