// Installing the completion hooks into an operator's start-up files, seen from outside: which
// file each shell receives, what is written there, and what a second install reports.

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

namespace fs = std::filesystem;

TEST(HooksNoShells, NothingToInstallIntoOrRemoveFromTouchesNothing) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::function<void(const StrangerHome&)> prepare;
    bool xdg = false;  // XDG_CONFIG_HOME names "xdg" in the home
  };
  const std::vector<Case> cases = {
      {"empty home", [](const StrangerHome&) {}},
      {"other dot files only",
       [](const StrangerHome& home) {
         home.Write(".bash_logout", "clear\n");
         home.Write(".bash_history", "ls\n");
         home.Write(".zshenv", "export A=1\n");
         home.Write(".zprofile", "");
         home.Write("bashrc", "");
         home.Write(".config/fish.bak/config.fish", "");
         home.MakeDir("fish");
       }},
      {"configuration home without fish",
       [](const StrangerHome& home) { home.MakeDir(".config"); }},
      {"fish is a file", [](const StrangerHome& home) { home.Write(".config/fish", "x\n"); }},
      {"fish only under the configuration home not in use",
       [](const StrangerHome& home) {
         home.MakeDir(".config/fish");
         home.MakeDir("xdg");
       },
       true},
      {"start-up file is a dangling link",
       [](const StrangerHome& home) {
         fs::create_symlink(".bashrc.gone", home / ".bashrc");
         ::lchown((home / ".bashrc").c_str(), home.uid(), home.uid());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksInstall, 0));
    const std::string app = AppAt(home, "bin/app");
    c.prepare(home);
    std::map<std::string, std::string> env;
    if (c.xdg) env["XDG_CONFIG_HOME"] = (home / "xdg").string();
    const Tree before = TreeOf(home.home());
    for (const auto& [flag, out] :
         {std::pair{kInstall, kNoShellsToInstall}, std::pair{kUninstall, kNoShellsToUninstall}}) {
      SCOPED_TRACE(flag);
      const RunResult result = RunAs(home, app, {flag}, env);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, out);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(TreeOf(home.home()), before);
      EXPECT_TRUE(home.TempCopies().empty());
    }
  }
}

TEST(HooksBash, FirstExistingStartUpFileReceivesTheLine) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string target;  // the one file that changes
    std::string after;   // its content afterwards; "{B}" is the bash line
  };
  const std::vector<Case> cases = {
      {{{".profile", "export A=1\n"}}, ".profile", "export A=1\n\n{B}\n"},
      {{{".bashrc", "# rc\n"}, {".profile", "# profile\n"}}, ".bashrc", "# rc\n\n{B}\n"},
      {{{".bash_profile", "# p\n"}, {".bash_login", "# l\n"}, {".profile", "# profile\n"}},
       ".bash_profile",
       "# p\n\n{B}\n"},
      // An unfinished last line is ended rather than followed by an empty line.
      {{{".bash_login", "# l"}, {".profile", "# profile\n"}}, ".bash_login", "# l\n{B}\n"},
      {{{".bashrc", ""}}, ".bashrc", "\n{B}\n"},
      {{{".bashrc", "a\r\nb\r\n"}}, ".bashrc", "a\r\nb\r\n\n{B}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    StrangerHome home(TestUid(UidBand::kHooksInstall, 1));
    const std::string app = AppAt(home, "bin/app");
    for (const auto& [name, content] : c.files) home.Write(name, content, 0640);
    Tree expected = TreeOf(home.home());
    expected[c.target].content = Fill(c.after, {{"{B}", BashLine(app)}});
    const ino_t inode = Inode(home / c.target);
    ExpectSuccess(RunAs(home, app, {kInstall}));
    EXPECT_EQ(TreeOf(home.home()), expected);
    // Appended in place, not replaced.
    EXPECT_EQ(Inode(home / c.target), inode);
  }
}

TEST(HooksBash, LinksAreFollowedToFindAndWriteTheStartUpFile) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  {
    SCOPED_TRACE("dangling .bashrc: .profile is used");
    StrangerHome home(TestUid(UidBand::kHooksInstall, 2));
    const std::string app = AppAt(home, "bin/app");
    home.Write(".profile", "# profile\n");
    fs::create_symlink("missing/bashrc", home / ".bashrc");
    ::lchown((home / ".bashrc").c_str(), home.uid(), home.uid());
    Tree expected = TreeOf(home.home());
    expected[".profile"].content = "# profile\n\n" + BashLine(app) + "\n";
    ExpectSuccess(RunAs(home, app, {kInstall}));
    EXPECT_EQ(TreeOf(home.home()), expected);
  }
  {
    SCOPED_TRACE(".bashrc links to a kept file");
    StrangerHome home(TestUid(UidBand::kHooksInstall, 2));
    const std::string app = AppAt(home, "bin/app");
    home.Write("dotfiles/bashrc", "# kept\n");
    home.Write(".profile", "# profile\n");
    fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
    ::lchown((home / ".bashrc").c_str(), home.uid(), home.uid());
    Tree expected = TreeOf(home.home());
    expected["dotfiles/bashrc"].content = "# kept\n\n" + BashLine(app) + "\n";
    ExpectSuccess(RunAs(home, app, {kInstall}));
    EXPECT_EQ(TreeOf(home.home()), expected);
  }
}

TEST(HooksZsh, BlockHoldsOnlyTheSetUpLinesNotYetThere) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::string before;
    std::string after;  // "{C}" compinit line, "{A}" autoload line, "{Z}" zsh line
  };
  const std::vector<Case> cases = {
      {"empty", "", "\n{C}\n{A}\n{Z}\n"},
      {"other lines", "setopt x\n", "setopt x\n\n{C}\n{A}\n{Z}\n"},
      {"unfinished last line", "setopt x", "setopt x\n{C}\n{A}\n{Z}\n"},
      {"autoload line only", "# mine\n{A}\n", "# mine\n{A}\n\n{C}\n{Z}\n"},
      {"compinit line only", "{C}\n", "{C}\n\n{A}\n{Z}\n"},
      {"both lines", "{C}\n{A}\n", "{C}\n{A}\n\n{Z}\n"},
      {"both lines, the last unfinished", "{A}\n{C}", "{A}\n{C}\n{Z}\n"},
      {"both lines ended by CRLF", "{A}\r\n{C}\r\n", "{A}\r\n{C}\r\n\n{Z}\n"},
      // Lines compare whole and byte for byte.
      {"autoload line with a trailing blank", "{A} \n", "{A} \n\n{C}\n{A}\n{Z}\n"},
      {"indented compinit line", "  {C}\n{A}\n", "  {C}\n{A}\n\n{C}\n{Z}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksInstall, 3));
    const std::string app = AppAt(home, "bin/app");
    const std::map<std::string, std::string> values = {
        {"{C}", kCompinit}, {"{A}", kAutoload}, {"{Z}", ZshLine(app)}};
    home.Write(".zshrc", Fill(c.before, values), 0600);
    Tree expected = TreeOf(home.home());
    expected[".zshrc"].content = Fill(c.after, values);
    ExpectSuccess(RunAs(home, app, {kInstall}));
    EXPECT_EQ(TreeOf(home.home()), expected);
  }
}

TEST(HooksFish, CompletionFileGoesUnderTheConfigurationHome) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::vector<std::string> dirs;   // made beforehand
    std::optional<std::string> xdg;  // XDG_CONFIG_HOME, relative to the home; unset when absent
    std::string fish_dir;            // where the completion file goes
  };
  const std::vector<Case> cases = {
      {"XDG_CONFIG_HOME with fish but no completions", {"xdg/fish"}, "xdg", "xdg/fish"},
      {"XDG_CONFIG_HOME wins over .config", {"xdg/fish", ".config/fish"}, "xdg", "xdg/fish"},
      {"XDG_CONFIG_HOME with separators to clean", {"xdg/fish"}, "xdg//", "xdg/fish"},
      {".config", {".config/fish"}, std::nullopt, ".config/fish"},
      {"empty XDG_CONFIG_HOME means .config", {".config/fish"}, "", ".config/fish"},
      {"completions already there", {".config/fish/completions"}, std::nullopt, ".config/fish"},
  };
  const unsigned mask = Umask();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksInstall, 4));
    const std::string app = AppAt(home, "bin/app");
    for (const auto& dir : c.dirs) home.MakeDir(dir);
    home.Write(c.fish_dir + "/config.fish", "set -g x 1\n");
    std::map<std::string, std::string> env;
    if (c.xdg) env["XDG_CONFIG_HOME"] = c.xdg->empty() ? "" : (home / *c.xdg).string();

    Tree expected = TreeOf(home.home());
    const std::string completions = c.fish_dir + "/completions";
    if (expected.count(completions) == 0) {
      expected[completions] = {"dir", 0775 & ~mask, home.uid(), ""};
    }
    expected[completions + "/app.fish"] = {"file", 0666 & ~mask, home.uid(), FishFile(app)};

    ExpectSuccess(RunAs(home, app, {kInstall}, env));
    EXPECT_EQ(TreeOf(home.home()), expected);
  }
}

TEST(HooksInstall, SecondInstallReportsEveryShellAndChangesNothing) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksInstall, 5));
  const std::string app = AppAt(home, "bin/app");
  home.Write(".bashrc", "# b\n");
  home.Write(".zshrc", "# z\n");
  home.MakeDir(".config/fish");
  ExpectSuccess(RunAs(home, app, {kInstall}));
  const Tree installed = TreeOf(home.home());
  EXPECT_EQ(installed.at(".bashrc").content, "# b\n\n" + BashLine(app) + "\n");
  EXPECT_EQ(installed.at(".zshrc").content, "# z\n" + ZshBlock(app));
  EXPECT_EQ(installed.at(".config/fish/completions/app.fish").content, FishFile(app));

  const std::string h = home.home().string();
  const std::string out =
      Errors({"already installed in " + h + "/.bashrc", "already installed in " + h + "/.zshrc",
              "already installed at " + h + "/.config/fish/completions/app.fish"});
  // The paths in the messages are cleaned whatever separators the environment carries.
  const std::vector<std::map<std::string, std::string>> environments = {
      {},
      {{"HOME", h + "/"}},
      {{"HOME", h + "//"}, {"XDG_CONFIG_HOME", h + "/.config/"}},
  };
  for (const auto& env : environments) {
    SCOPED_TRACE(env.empty() ? "as set up" : "HOME=" + env.at("HOME"));
    for (const std::string flag : {"-autocomplete-install", "--autocomplete-install"}) {
      SCOPED_TRACE(flag);
      const RunResult again = RunAs(home, app, {flag}, env);
      EXPECT_EQ(again.status, 1);
      EXPECT_EQ(again.out, out);
      EXPECT_EQ(again.err, "");
      EXPECT_EQ(TreeOf(home.home()), installed);
    }
  }

  {
    SCOPED_TRACE("one shell: one error");
    StrangerHome zsh_only(TestUid(UidBand::kHooksInstall, 5));
    const std::string zsh_app = AppAt(zsh_only, "bin/app");
    zsh_only.Write(".zshrc", "");
    ExpectSuccess(RunAs(zsh_only, zsh_app, {kInstall}));
    const Tree once = TreeOf(zsh_only.home());
    const RunResult again = RunAs(zsh_only, zsh_app, {kInstall});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "1 error occurred:\n\t* already installed in " + zsh_only.home().string() +
                             "/.zshrc\n\n\n");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(TreeOf(zsh_only.home()), once);
  }
}

TEST(HooksInstall, EachShellIsHandledWhateverTheOthersHold) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::string bashrc;  // "{B}" is the bash line of this executable
    bool counts_as_installed;
  };
  const std::vector<Case> cases = {
      {"the line", "{B}\n", true},
      {"the line among others, unfinished", "# b\n{B}", true},
      {"the line ended by CRLF", "# b\r\n{B}\r\n# c\r\n", true},
      {"the line twice", "{B}\n{B}\n", true},
      {"a trailing blank", "{B} \n", false},
      {"a leading blank", " {B}\n", false},
      {"commented out", "# {B}\n", false},
      {"another executable", "complete -C /elsewhere/app app\n", false},
      {"another command name", "{B}2\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksInstall, 6));
    const std::string app = AppAt(home, "bin/app");
    const std::string bashrc = Fill(c.bashrc, {{"{B}", BashLine(app)}});
    home.Write(".bashrc", bashrc);
    home.Write(".zshrc", "");
    const RunResult result = RunAs(home, app, {kInstall});
    EXPECT_EQ(result.err, "");
    if (c.counts_as_installed) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, Errors({"already installed in " + (home / ".bashrc").string()}));
      EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), bashrc);
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), bashrc + "\n" + BashLine(app) + "\n");
    }
    // zsh is installed either way.
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), ZshBlock(app));
  }

  {
    SCOPED_TRACE("a foreign completion file for app counts as installed");
    StrangerHome home(TestUid(UidBand::kHooksInstall, 6));
    const std::string app = AppAt(home, "bin/app");
    home.Write(".bashrc", "");
    home.Write(".zshrc", "");
    home.Write(".config/fish/completions/app.fish", "# someone else's\n", 0600);
    const Entry foreign = EntryOf(home / ".config/fish/completions/app.fish");
    const RunResult result = RunAs(home, app, {kInstall});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, Errors({"already installed at " +
                                  (home / ".config/fish/completions/app.fish").string()}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(EntryOf(home / ".config/fish/completions/app.fish"), foreign);
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "\n" + BashLine(app) + "\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), ZshBlock(app));
  }
}

}  // namespace
}  // namespace e2e
