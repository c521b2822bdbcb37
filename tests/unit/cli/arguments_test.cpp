/*
 * Checks how Interpret sorts a list of arguments into known flags, a command word, the arguments
 * after it and the unknown flags before it. One table drives the test: each row gives the input
 * and the expected value of every field compared, and the loop runs Interpret once per row.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using Strings = std::vector<std::string>;

TEST(Interpret, Arguments) {
  // Position matters. "--help" after "install" sets help and also stays in command_args, while
  // "-v" in the same place is only passed on. A "--" before any command word ends the search, so
  // {"--", "install"} has no command; after the command it keeps "-h" from counting as help.
  struct Case {
    Strings args;
    bool help, version, install, uninstall;
    std::string command;
    // leading receives only flags that were not recognised: "-h" is used up, but "-x", "-" and
    // "-autocomplete-install=x" are kept. An empty argument before the command is dropped and
    // appears in no field.
    Strings command_args, leading;
  } cases[] = {
      {{}, false, false, false, false, "", {}, {}},
      {{"install"}, false, false, false, false, "install", {}, {}},
      {{"install", "a", "-b"}, false, false, false, false, "install", {"a", "-b"}, {}},
      {{"-h"}, true, false, false, false, "", {}, {}},
      {{"-help", "-x"}, true, false, false, false, "", {}, {"-x"}},
      {{"install", "--help"}, true, false, false, false, "install", {"--help"}, {}},
      {{"--version", "install"}, false, true, false, false, "install", {}, {}},
      {{"install", "-v"}, false, false, false, false, "install", {"-v"}, {}},
      {{"-x", "install"}, false, false, false, false, "install", {}, {"-x"}},
      {{"-", "install"}, false, false, false, false, "install", {}, {"-"}},
      {{"--", "install"}, false, false, false, false, "", {}, {}},
      {{"install", "--", "-h"}, false, false, false, false, "install", {"--", "-h"}, {}},
      {{"", "install"}, false, false, false, false, "install", {}, {}},
      {{"Install"}, false, false, false, false, "Install", {}, {}},
      {{"-autocomplete-install", "--autocomplete-uninstall"}, false, false, true, true, "", {}, {}},
      {{"install", "-autocomplete-install"},
       false,
       false,
       true,
       false,
       "install",
       {"-autocomplete-install"},
       {}},
      {{"-autocomplete-install=x"},
       false,
       false,
       false,
       false,
       "",
       {},
       {"-autocomplete-install=x"}},
      {{"---help", "-H", "-vv"}, false, false, false, false, "", {}, {"---help", "-H", "-vv"}},
      {{"install", "upgrade"}, false, false, false, false, "install", {"upgrade"}, {}},
  };
  for (const Case& c : cases) {
    // Names the failing row by its arguments, since the checks below are the same for all rows.
    SCOPED_TRACE(testing::PrintToString(c.args));
    Arguments a = Interpret(c.args);
    EXPECT_EQ(a.help, c.help);
    EXPECT_EQ(a.version, c.version);
    EXPECT_EQ(a.completion_install, c.install);
    EXPECT_EQ(a.completion_uninstall, c.uninstall);
    EXPECT_EQ(a.command, c.command);
    EXPECT_EQ(a.command_args, c.command_args);
    EXPECT_EQ(a.leading_flags, c.leading);
  }
}

}  // namespace
}  // namespace cli
