// The front end seen from outside: which argument counts as what, the order in which the checks
// win, the texts written, the stream each goes to and the exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"
#include "texts.h"

namespace {

using e2e::kBothFlags;
using e2e::kListing;
using e2e::Sandbox;
using e2e::Visible;

const std::string kVersion = "1.0.1\n";
const std::string kCommandHelp = "help\n";
const std::string kInvalidFlags =
    "Invalid flags before the subcommand. If these flags are for\n"
    "the subcommand, please put them after the subcommand.\n"
    "\n" +
    kCommandHelp;

// Cases that the front end answers itself: the command must not run, so helm is never called.
struct Answer {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

void ExpectAnswers(const std::vector<Answer>& cases) {
  for (const Answer& c : cases) {
    SCOPED_TRACE(Visible(c.args));
    Sandbox box;
    e2e::RunResult result = box.Run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(box.helm.Calls().empty());
  }
}

TEST(CliListing, MissingOrUnknownCommandWordListsTheCommands) {
  ExpectAnswers({
      {{}, "", kListing, 127},
      {{"unknown"}, "", kListing, 127},
      {{"unknown", "--help"}, "", kListing, 127},
      // Exact, case-sensitive lookup.
      {{"Install"}, "", kListing, 127},
      {{"installx"}, "", kListing, 127},
      // Empty arguments are skipped rather than taken as the command word.
      {{""}, "", kListing, 127},
      {{"", ""}, "", kListing, 127},
      // A leading flag without any command word is not an invalid-flags case.
      {{"-x"}, "", kListing, 127},
      // "--" ends the examination, so nothing after it is a command word or a flag.
      {{"--", "install"}, "", kListing, 127},
      {{"--", "--version"}, "", kListing, 127},
      {{"-x", "--", "install"}, "", kListing, 127},
      // After the command word the version forms mean nothing, so the lookup decides.
      {{"unknown", "-v"}, "", kListing, 127},
      // No flag takes a value and flags are not combined.
      {{"--help=1"}, "", kListing, 127},
      {{"-hv"}, "", kListing, 127},
      {{"--Help"}, "", kListing, 127},
  });
}

TEST(CliListing, UsageLineNamesTheToolWhateverItsFileIsCalled) {
  Sandbox box;
  const std::filesystem::path renamed = box.dir / "deploy-tool";
  std::filesystem::create_symlink(std::filesystem::absolute(e2e::AppBin()), renamed);
  e2e::RunOptions options;
  options.argv = {renamed.string()};
  options.cwd = box.dir.path().string();
  options.unset_env = {"COMP_LINE", "COMP_POINT", "COMP_DEBUG"};
  e2e::RunResult result = e2e::Run(options);
  EXPECT_EQ(result.status, 127);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kListing);
}

TEST(CliListing, HelpWithoutCommandWordListsTheCommands) {
  ExpectAnswers({
      {{"--help"}, "", kListing, 0},
      {{"-help"}, "", kListing, 0},
      {{"-h"}, "", kListing, 0},
      // The help check comes before the leading-flag check.
      {{"-h", "-x"}, "", kListing, 0},
      {{"-x", "--help"}, "", kListing, 0},
      {{"", "-h"}, "", kListing, 0},
  });
}

TEST(CliVersion, VersionFlagBeforeTheCommandWordWins) {
  ExpectAnswers({
      {{"--version"}, "", kVersion, 0},
      {{"-version"}, "", kVersion, 0},
      {{"-v"}, "", kVersion, 0},
      {{"--version", "install"}, "", kVersion, 0},
      {{"-v", "unknown"}, "", kVersion, 0},
      {{"--help", "--version"}, "", kVersion, 0},
      {{"-x", "-v", "install"}, "", kVersion, 0},
  });
}

TEST(CliHelp, HelpFlagWithACommandWordShowsTheCommandHelp) {
  ExpectAnswers({
      {{"install", "--help"}, "", kCommandHelp, 0},
      {{"install", "-help"}, "", kCommandHelp, 0},
      {{"install", "-h"}, "", kCommandHelp, 0},
      {{"-h", "install"}, "", kCommandHelp, 0},
      {{"upgrade", "--help"}, "", kCommandHelp, 0},
      {{"", "install", "--help"}, "", kCommandHelp, 0},
      {{"install", "extra", "-h"}, "", kCommandHelp, 0},
      // Command help is checked before the leading flags.
      {{"-x", "-h", "install"}, "", kCommandHelp, 0},
  });
}

TEST(CliLeadingFlags, FlagsBeforeAKnownCommandWordAreRefused) {
  ExpectAnswers({
      {{"-x", "install"}, "", kInvalidFlags, 1},
      {{"-x", "upgrade"}, "", kInvalidFlags, 1},
      {{"-", "install"}, "", kInvalidFlags, 1},
      {{"--x", "-y", "install", "-z"}, "", kInvalidFlags, 1},
      {{"-hv", "install"}, "", kInvalidFlags, 1},
      {{"--help=1", "install"}, "", kInvalidFlags, 1},
  });
}

TEST(CliCompletionFlags, BothFlagsAreRefusedUnlessHelpOrVersionWins) {
  ExpectAnswers({
      {{"--autocomplete-install", "--autocomplete-uninstall"}, kBothFlags, "", 1},
      {{"-autocomplete-uninstall", "-autocomplete-install"}, kBothFlags, "", 1},
      // Seen after the command word too, and never leading flags.
      {{"install", "-autocomplete-install", "--autocomplete-uninstall"}, kBothFlags, "", 1},
      {{"-autocomplete-install", "unknown", "-autocomplete-uninstall"}, kBothFlags, "", 1},
      {{"--help", "--autocomplete-install"}, "", kListing, 0},
      {{"--autocomplete-uninstall", "-h"}, "", kListing, 0},
      {{"--help", "--autocomplete-install", "--autocomplete-uninstall"}, "", kListing, 0},
      {{"--version", "--autocomplete-install"}, "", kVersion, 0},
      {{"-autocomplete-uninstall", "-v"}, "", kVersion, 0},
      {{"-autocomplete-install", "-autocomplete-uninstall", "--version"}, "", kVersion, 0},
  });
}

TEST(CliRun, CommandRunsWithItsArgumentsIgnoredAndSucceedsWithStatusOne) {
  // With empty input every question goes unanswered and only the main chart line runs.
  Sandbox reference_box;
  const e2e::RunResult reference = reference_box.Run({"install"});
  ASSERT_EQ(reference.status, 1);
  EXPECT_EQ(reference.err, "");
  EXPECT_EQ(reference.out.rfind("Please input install namespace\n", 0), 0u) << reference.out;
  // The front end adds nothing after the command's own output.
  const std::string last = "\nfake helm: install vek done\n";
  ASSERT_GE(reference.out.size(), last.size());
  EXPECT_EQ(reference.out.substr(reference.out.size() - last.size()), last);
  const auto reference_calls = reference_box.helm.Calls();
  ASSERT_EQ(reference_calls.size(), 1u);
  ASSERT_GE(reference_calls[0].size(), 2u);
  EXPECT_EQ(reference_calls[0][0], "install");
  EXPECT_EQ(reference_calls[0][1], "vek");

  const std::vector<std::vector<std::string>> variants = {
      {"install", "--version"},    {"install", "-v"}, {"install", "--", "-h"},
      {"install", "--", "--help"}, {"", "install"},   {"install", "a", "b=c", "-x"},
  };
  for (const auto& args : variants) {
    SCOPED_TRACE(Visible(args));
    Sandbox box;
    e2e::RunResult result = box.Run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, reference.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(box.helm.Calls(), reference_calls);
  }
}

TEST(CliRun, UpgradeRunsTheUpgradeCommand) {
  Sandbox box;
  e2e::RunResult result = box.Run({"upgrade", "--version"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  const std::string last = "\nfake helm: upgrade vek done\n";
  ASSERT_GE(result.out.size(), last.size());
  EXPECT_EQ(result.out.substr(result.out.size() - last.size()), last);
  const auto calls = box.helm.Calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_GE(calls[0].size(), 2u);
  EXPECT_EQ(calls[0][0], "upgrade");
  EXPECT_EQ(calls[0][1], "vek");
}

TEST(CliRun, FailingCommandEndsWithStatus255AndNoWordOfItsOwn) {
  for (const std::string command : {"install", "upgrade"}) {
    SCOPED_TRACE(command);
    Sandbox box;
    box.helm.FailOn("vek", 3);
    e2e::RunResult result = box.Run({command});
    EXPECT_EQ(result.status, 255);
    // Only the failed helm's own complaint; the last line on standard output is the command
    // line that failed.
    EXPECT_EQ(result.err, "fake helm: " + command + " vek fails\n");
    const std::string tail =
        " --kubeconfig " + std::string(command == "upgrade" ? " -f ./vek/values.yaml" : "") + "\n";
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_EQ(box.helm.Calls().size(), 1u);
  }
}

}  // namespace
