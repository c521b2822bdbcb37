// Removing the completion hooks from an operator's start-up files, seen from outside, and the
// failed file operations that leave a start-up file as it was.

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

TEST(HooksUninstall, RemovesWhatInstallAddedAndThenReportsEveryShell) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksUninstall, 0));
  const std::string app = AppAt(home, "bin/app");
  home.Write(".bashrc", "export A=1\n");
  home.Write(".zshrc", "");
  home.MakeDir(".config/fish");
  ExpectSuccess(RunAs(home, app, {kInstall}));

  Tree expected = TreeOf(home.home());
  expected[".bashrc"].content = "export A=1\n\n";
  // The set-up lines and the empty line before the block stay behind.
  expected[".zshrc"].content = "\n" + kCompinit + "\n" + kAutoload + "\n";
  expected.erase(".config/fish/completions/app.fish");
  ExpectSuccess(RunAs(home, app, {"--autocomplete-uninstall"}));
  EXPECT_EQ(TreeOf(home.home()), expected);
  EXPECT_TRUE(home.TempCopies().empty());

  const std::string h = home.home().string();
  for (const std::string flag : {"-autocomplete-uninstall", "--autocomplete-uninstall"}) {
    SCOPED_TRACE(flag);
    const RunResult again = RunAs(home, app, {flag});
    EXPECT_EQ(again.status, 1);
    // fish is named by its configuration directory, not by the file.
    EXPECT_EQ(again.out, Errors({"does not installed in " + h + "/.bashrc",
                                 "does not installed in " + h + "/.zshrc",
                                 "does not installed in " + h + "/.config/fish"}));
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(TreeOf(home.home()), expected);
    EXPECT_TRUE(home.TempCopies().empty());
  }

  {
    SCOPED_TRACE("never installed");
    StrangerHome fresh(TestUid(UidBand::kHooksUninstall, 0));
    const std::string fresh_app = AppAt(fresh, "bin/app");
    fresh.Write(".profile", "# p\n");
    fresh.MakeDir("xdg/fish/completions");
    const Tree before = TreeOf(fresh.home());
    const RunResult result =
        RunAs(fresh, fresh_app, {kUninstall}, {{"XDG_CONFIG_HOME", (fresh / "xdg").string()}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, Errors({"does not installed in " + (fresh / ".profile").string(),
                                  "does not installed in " + (fresh / "xdg/fish").string()}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(TreeOf(fresh.home()), before);
    EXPECT_TRUE(fresh.TempCopies().empty());
  }
}

// A plain start-up file is replaced whole; one reached through a symbolic link is rewritten in
// place, so that the link still leads to it. Either way the file keeps its mode and owner.
TEST(HooksUninstall, RemovesEveryCopyAndKeepsTheOtherLinesAndTheFilesMode) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string file;
    unsigned mode;
    std::string before;  // "{B}" bash line, "{Z}" zsh line, "{C}"/"{A}" zsh set-up lines
    std::string after;
  };
  const std::string long_line(100000, 'x');
  const std::vector<Case> cases = {
      {".bashrc", 0600,
       "a\r\n{B}\nb\n\n{B}\r\nc\r\n{B} \n {B}\n{B}x\ncomplete -C /elsewhere/app app\n{LONG}\n{B}",
       "a\nb\n\nc\n{B} \n {B}\n{B}x\ncomplete -C /elsewhere/app app\n{LONG}\n"},
      {".bashrc", 0644, "keep\n{B}\n{B}\n{B}\n", "keep\n"},
      {".profile", 0640, "{B}\n", ""},
      {".bash_login", 0600, "x\r\ny\r\n{B}\r\n", "x\ny\n"},
      {".bash_profile", 0604, "last line unfinished\n{B}\nz", "last line unfinished\nz\n"},
      {".zshrc", 0640, "{C}\n{A}\n\n{Z}\n{B}\n# end", "{C}\n{A}\n\n{B}\n# end\n"},
      {".zshrc", 0600, "{Z}\r\n{LONG}{Z}\n\n\n{Z}\n", "{LONG}{Z}\n\n\n"},
  };
  for (const Case& c : cases) {
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(c.file + (linked ? " (a link)" : "") + " " + c.before.substr(0, 40));
      StrangerHome home(TestUid(UidBand::kHooksUninstall, 1));
      const std::string app = AppAt(home, "bin/app");
      const std::map<std::string, std::string> values = {{"{B}", BashLine(app)},
                                                         {"{Z}", ZshLine(app)},
                                                         {"{C}", kCompinit},
                                                         {"{A}", kAutoload},
                                                         {"{LONG}", long_line}};
      // Where the content lives: the file itself, or what its link leads to.
      const std::string kept = linked ? "dotfiles/" + c.file.substr(1) : c.file;
      home.Write(kept, Fill(c.before, values), static_cast<int>(c.mode));
      if (linked) {
        fs::create_symlink(kept, home / c.file);
        ASSERT_EQ(::lchown((home / c.file).c_str(), home.uid(), home.uid()), 0);
      }
      Tree expected = TreeOf(home.home());
      expected[kept].content = Fill(c.after, values);
      const ino_t inode = Inode(home / kept);

      ExpectSuccess(RunAs(home, app, {kUninstall}));
      // Same content as expected, same mode and owner, no backup left beside it.
      EXPECT_EQ(TreeOf(home.home()), expected);
      // Behind a link, rewritten in place: still the same file.
      if (linked) {
        EXPECT_EQ(Inode(home / kept), inode);
      }
      EXPECT_TRUE(home.TempCopies().empty());
    }
  }
}

TEST(HooksFileErrors, FailedFileOperationNamesThePathAndLeavesTheFile) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::string flag;
    std::function<void(const StrangerHome&, const std::string& app)> prepare;
    std::string named;  // the path the error names, relative to the home
    bool with_zsh;      // a writable .zshrc, handled as usual next to the failure
  };
  const std::vector<Case> cases = {
      {"install: start-up file read-only and root's", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.Write(".bashrc", "# root's\n");
         GiveToRoot(home / ".bashrc", 0444);
       },
       ".bashrc", true},
      {"install: start-up file unreadable and root's", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.Write(".bashrc", "# root's\n");
         GiveToRoot(home / ".bashrc", 0600);
       },
       ".bashrc", true},
      {"install: fish directory root's", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.MakeDir(".config/fish");
         GiveToRoot(home / ".config/fish", 0755);
       },
       ".config/fish/completions", true},
      {"install: completions is a file", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.Write(".config/fish/completions", "not a directory\n");
       },
       ".config/fish/completions", true},
      // A file this user may read but not write is refused before anything is made beside it,
      // so that no backup is left for a later run to stop at.
      {"uninstall: start-up file root's, readable by others only", kUninstall,
       [](const StrangerHome& home, const std::string& app) {
         home.Write(".bashrc", "# root's\n" + BashLine(app) + "\n# end\n");
         GiveToRoot(home / ".bashrc", 0604);
       },
       ".bashrc", true},
      // The same through the group.
      {"uninstall: start-up file root's, readable by the group", kUninstall,
       [](const StrangerHome& home, const std::string& app) {
         home.Write(".bashrc", BashLine(app) + "\n");
         GiveToRoot(home / ".bashrc", 0640, home.uid());
       },
       ".bashrc", true},
      // A file this user may write in a folder it may not: the backup cannot be made.
      {"uninstall: home directory read-only", kUninstall,
       [](const StrangerHome& home, const std::string& app) {
         home.Write(".bashrc", "# mine\n" + BashLine(app) + "\n");
         ASSERT_EQ(::chmod(home.home().c_str(), 0555), 0);
       },
       ".bashrc.bck", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksUninstall, 2));
    const std::string app = AppAt(home, "bin/app");
    if (c.with_zsh) {
      home.Write(".zshrc", c.flag == kInstall ? "" : "# z\n" + ZshLine(app) + "\n");
    }
    c.prepare(home, app);
    const Tree before = TreeOf(home.home());

    const RunResult result = RunAs(home, app, {c.flag});
    ::chmod(home.home().c_str(), 0755);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> messages = ErrorMessages(result.out);
    ASSERT_EQ(messages.size(), 1u) << result.out;
    ExpectNamesPath(messages[0], home / c.named);

    Tree expected = before;
    if (c.with_zsh) {
      expected[".zshrc"].content = c.flag == kInstall ? ZshBlock(app) : "# z\n";
    }
    EXPECT_EQ(TreeOf(home.home()), expected);
    EXPECT_TRUE(home.TempCopies().empty());
  }

  {
    SCOPED_TRACE("uninstall: a start-up file that cannot be read holds no line");
    StrangerHome home(TestUid(UidBand::kHooksUninstall, 2));
    const std::string app = AppAt(home, "bin/app");
    home.Write(".bashrc", BashLine(app) + "\n");
    GiveToRoot(home / ".bashrc", 0600);
    const Tree before = TreeOf(home.home());
    const RunResult result = RunAs(home, app, {kUninstall});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, Errors({"does not installed in " + (home / ".bashrc").string()}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(TreeOf(home.home()), before);
    EXPECT_TRUE(home.TempCopies().empty());
  }
}

}  // namespace
}  // namespace e2e
