// The install and uninstall flags beside other words of the command line: requests that install
// nothing touch nothing, and a command word beside a flag does not run.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "file_tree.h"
#include "hooks_fixture.h"
#include "texts.h"
#include "uids.h"

namespace e2e {
namespace {

TEST(HooksFlags, RequestsThatInstallNothingTouchNothing) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Case> cases = {
      {{"-autocomplete-install", "--autocomplete-uninstall"}, kBothFlags, "", 1},
      {{"--autocomplete-uninstall", "-autocomplete-install"}, kBothFlags, "", 1},
      {{"install", "-autocomplete-install", "-autocomplete-uninstall"}, kBothFlags, "", 1},
      {{"--help", "-autocomplete-install"}, "", kListing, 0},
      {{"-v", "--autocomplete-install"}, "", "1.0.1\n", 0},
      {{"-autocomplete-uninstall", "--version"}, "", "1.0.1\n", 0},
      // Not the flags: an exact match is needed, and "--" ends the examination.
      {{"-autocomplete-install=1"}, "", kListing, 127},
      {{"---autocomplete-install"}, "", kListing, 127},
      {{"-Autocomplete-install"}, "", kListing, 127},
      {{"autocomplete-install"}, "", kListing, 127},
      {{"--", "-autocomplete-install"}, "", kListing, 127},
  };
  StrangerHome home(TestUid(UidBand::kHooksFlags, 0));
  const std::string app = AppAt(home, "bin/app");
  home.Write(".bashrc", "# b\n\n" + BashLine(app) + "\n");
  home.Write(".zshrc", "# z\n");
  home.MakeDir(".config/fish");
  const Tree before = TreeOf(home.home());
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    const RunResult result = RunAs(home, app, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(TreeOf(home.home()), before);
    EXPECT_TRUE(home.TempCopies().empty());
  }
}

TEST(HooksFlags, CommandWordNextToAFlagDoesNotRun) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksFlags, 1));
  const std::string app = AppAt(home, "bin/app");
  home.Write(".bashrc", "# b\n");
  // Each installation appends an empty line and the line; removal leaves the empty line.
  const std::string block = "\n" + BashLine(app) + "\n";
  struct Step {
    std::vector<std::string> args;
    bool installs;
  };
  // A command that ran would ask its first question on standard output.
  const std::vector<Step> steps = {
      {{"install", "-autocomplete-install"}, true},
      {{"upgrade", "--autocomplete-uninstall"}, false},
      {{"--autocomplete-install", "upgrade"}, true},
      {{"-autocomplete-uninstall", "install", "x"}, false},
      {{"-x", "install", "-autocomplete-install"}, true},
  };
  std::string bashrc = "# b\n";
  for (const Step& step : steps) {
    std::string shown;
    for (const auto& arg : step.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    bashrc = step.installs ? bashrc + block : bashrc.substr(0, bashrc.size() - block.size() + 1);
    ExpectSuccess(RunAs(home, app, step.args));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), bashrc);
  }
  EXPECT_TRUE(home.TempCopies().empty());
}

}  // namespace
}  // namespace e2e
