// Whose home the hooks go to and which executable they name: the user database before the
// environment, the resolved absolute path, and paths that each shell must read quoted.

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

TEST(HooksUser, UndeterminableUserFindsNoShells) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
  };
  const std::vector<Case> cases = {
      {"HOME empty", {{"HOME", ""}}, {}},   {"USER empty", {{"USER", ""}}, {}},
      {"HOME unset", {}, {"HOME"}},         {"USER unset", {}, {"USER"}},
      {"both unset", {}, {"HOME", "USER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksPaths, 0));
    const std::string app = AppAt(home, "bin/app");
    // Every shell would be found in the home (which is also the working directory), and fish
    // through XDG_CONFIG_HOME as well.
    home.Write(".bashrc", "# b\n");
    home.Write(".zshrc", "# z\n");
    home.MakeDir(".config/fish");
    home.MakeDir("xdg/fish");
    const Tree before = TreeOf(home.home());
    for (const auto& [flag, out] :
         {std::pair{kInstall, kNoShellsToInstall}, std::pair{kUninstall, kNoShellsToUninstall}}) {
      SCOPED_TRACE(flag);
      e2e::RunOptions options = home.Options({app, flag});
      options.set_env["XDG_CONFIG_HOME"] = (home / "xdg").string();
      for (const auto& [name, value] : c.set) options.set_env[name] = value;
      for (const auto& name : c.unset) {
        options.set_env.erase(name);
        options.unset_env.push_back(name);
      }
      const RunResult result = e2e::Run(options);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, out);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(TreeOf(home.home()), before);
      EXPECT_TRUE(home.TempCopies().empty());
    }
  }
}

TEST(HooksUser, HomeComesFromTheUserDatabaseBeforeTheEnvironment) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  // A user with an entry whose home does not exist: a HOME full of start-up files must not
  // stand in for it.
  const passwd* entry = ::getpwuid(65534);
  // The test depends on the system's user database. getpwuid returns null for an unknown id, so
  // that is checked before pw_dir is read. An existing home could hold start-up files of its own,
  // and "no shells" would then not be the certain answer.
  if (entry == nullptr || Exists(entry->pw_dir)) {
    GTEST_SKIP() << "needs uid 65534 in the user database with a home that does not exist";
  }
  StrangerHome home(65534);
  const std::string app = AppAt(home, "bin/app");
  home.Write(".bashrc", "# b\n");
  home.Write(".zshrc", "# z\n");
  home.MakeDir(".config/fish");
  const Tree before = TreeOf(home.home());
  const RunResult result = RunAs(home, app, {kInstall});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kNoShellsToInstall);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(TreeOf(home.home()), before);
}

TEST(HooksExecutable, MovedExecutableFindsOnlyTheFishHook) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksPaths, 1));
  const std::string old_app = AppAt(home, "old/app");
  const std::string new_app = AppAt(home, "new/app");
  const std::string h = home.home().string();
  home.Write(".bashrc", "# b\n");
  home.Write(".zshrc", "# z\n");
  home.MakeDir(".config/fish");
  const fs::path fish_file = home / ".config/fish/completions/app.fish";

  ExpectSuccess(RunAs(home, old_app, {kInstall}));
  const std::string bash_old = "# b\n\n" + BashLine(old_app) + "\n";
  const std::string zsh_old = "# z\n" + ZshBlock(old_app);
  ASSERT_EQ(e2e::ReadFile(home / ".bashrc"), bash_old);
  ASSERT_EQ(e2e::ReadFile(home / ".zshrc"), zsh_old);

  {
    SCOPED_TRACE("uninstall from the new path");
    const RunResult result = RunAs(home, new_app, {kUninstall});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, Errors({"does not installed in " + h + "/.bashrc",
                                  "does not installed in " + h + "/.zshrc"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), bash_old);
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), zsh_old);
    EXPECT_FALSE(Exists(fish_file));
    EXPECT_TRUE(fs::is_directory(home / ".config/fish/completions"));
    EXPECT_FALSE(Exists(home / ".bashrc.bck"));
    EXPECT_FALSE(Exists(home / ".zshrc.bck"));
  }
  {
    SCOPED_TRACE("install from the new path adds further lines");
    ExpectSuccess(RunAs(home, new_app, {kInstall}));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), bash_old + "\n" + BashLine(new_app) + "\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), zsh_old + "\n" + ZshLine(new_app) + "\n");
    EXPECT_EQ(e2e::ReadFile(fish_file), FishFile(new_app));
  }
  {
    SCOPED_TRACE("uninstall from the old path takes only the old lines");
    ExpectSuccess(RunAs(home, old_app, {kUninstall}));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "# b\n\n\n" + BashLine(new_app) + "\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"),
              "# z\n\n" + kCompinit + "\n" + kAutoload + "\n\n" + ZshLine(new_app) + "\n");
    EXPECT_FALSE(Exists(fish_file));
  }
  {
    SCOPED_TRACE("uninstall from the new path: only fish is missing");
    const RunResult result = RunAs(home, new_app, {kUninstall});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, Errors({"does not installed in " + h + "/.config/fish"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "# b\n\n\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), "# z\n\n" + kCompinit + "\n" + kAutoload + "\n\n");
  }
  EXPECT_TRUE(home.TempCopies().empty());
}

TEST(HooksExecutable, LinesNameTheResolvedAbsolutePath) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksPaths, 2));
  const std::string app = AppAt(home, "real/app");
  home.MakeDir("links");
  fs::create_symlink(app, home / "links/app");
  ::lchown((home / "links/app").c_str(), home.uid(), home.uid());
  // The way the operator started it does not matter: a link, a relative path, a detour.
  const std::vector<std::string> ways = {(home / "links/app").string(), "./links/app",
                                         "real/../links/./app"};
  // An ordinary path goes into the line as it is.
  const std::string line = BashLine(app);
  ASSERT_EQ(line, "complete -C " + app + " app");
  for (const std::string& started : ways) {
    SCOPED_TRACE(started);
    home.Write(".bashrc", "");
    ExpectSuccess(RunAs(home, started, {kInstall}));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), std::string(1, '\n') + line + "\n");
  }
}

// Looks for a file that a shell would create by running the commands in the test's directory
// names. The match is on the start of a name, because the directories themselves contain "canary"
// further in, as in "$(touch canary)", and a plain search would report them.
bool HasCanary(const fs::path& root) {
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.path().filename().string().rfind("canary", 0) == 0) return true;
  }
  return false;
}

TEST(HooksExecutable, PathThatNeedsQuotingIsQuotedForEachShell) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  // The quoting of this test itself, against a worked example.
  ASSERT_EQ(BashLine("/tmp/a b/app"), "complete -C ''\\''/tmp/a b/app'\\''' app");
  ASSERT_EQ(BashLine("/opt/tools/app"), "complete -C /opt/tools/app app");
  ASSERT_EQ(FishQuote("/tmp/it's\\x"), "'/tmp/it\\'s\\\\x'");

  const std::vector<std::string> dirs = {
      "my tools/$(touch canary)",
      "it's `touch canary2`/a\\b",
      "semi;colon & \"dq\" * $HOME",
  };
  for (const auto& dir : dirs) {
    SCOPED_TRACE(dir);
    StrangerHome home(TestUid(UidBand::kHooksPaths, 3));
    const std::string app = AppAt(home, dir + "/app");
    home.Write(".bashrc", "");
    home.Write(".zshrc", "");
    home.MakeDir(".config/fish");

    ExpectSuccess(RunAs(home, app, {kInstall}));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "\n" + BashLine(app) + "\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), ZshBlock(app));
    EXPECT_EQ(e2e::ReadFile(home / ".config/fish/completions/app.fish"), FishFile(app));

    // The same text finds the lines again.
    const RunResult again = RunAs(home, app, {kInstall});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out.rfind("3 errors occurred:\n", 0), 0u) << again.out;

    ExpectSuccess(RunAs(home, app, {kUninstall}));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), "\n" + kCompinit + "\n" + kAutoload + "\n");
    EXPECT_FALSE(Exists(home / ".config/fish/completions/app.fish"));
    EXPECT_FALSE(HasCanary(home.home()));
  }
}

std::optional<std::string> Program(const std::string& name) {
  for (const std::string dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  }
  return std::nullopt;
}

// Runs a shell as the stranger, in an empty directory so that no file name completes.
RunResult RunShell(const StrangerHome& home, const std::vector<std::string>& argv) {
  // The directory lies in the stranger's home, so a file created there by a shell would be seen by
  // HasCanary.
  home.MakeDir("empty");
  e2e::RunOptions options = home.Options(argv);
  options.cwd = (home / "empty").string();
  return e2e::Run(options);
}

TEST(HooksShells, HookWithAnUnusualPathRunsNothingAndNamesTheExecutable) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksPaths, 4));
  const std::string app = AppAt(home, "my tools/$(touch canary)/app");
  home.Write(".bashrc", "");
  home.Write(".zshrc", "");
  home.MakeDir(".config/fish");
  ExpectSuccess(RunAs(home, app, {kInstall}));

  {
    SCOPED_TRACE("bash");
    // What bash holds for "app" is shell code that, evaluated, is the executable's path.
    const RunResult result =
        RunShell(home, {"/bin/bash", "-c",
                        "source \"$1\" || exit 3; held=$(complete -p app) || exit 4; "
                        "eval \"set -- $held\"; eval \"set -- $3\"; printf '%s' \"$1\"",
                        "_", (home / ".bashrc").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, app);
    EXPECT_FALSE(HasCanary(home.home()));
  }
  if (const auto zsh = Program("zsh")) {
    SCOPED_TRACE("zsh");
    const RunResult result =
        RunShell(home, {*zsh, "-c",
                        "source \"$1\" || exit 3; (( ${+_comps[app]} )) || exit 4; "
                        "set -- ${(Q)${(z)_comps[app]}}; eval \"set -- $argv[-1]\"; "
                        "print -rn -- \"$1\"",
                        "_", (home / ".zshrc").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, app);
    EXPECT_FALSE(HasCanary(home.home()));
  }
  if (const auto fish = Program("fish")) {
    SCOPED_TRACE("fish");
    // The completion file runs the executable with the line, and fish offers what it prints.
    struct Case {
      std::string line;
      std::vector<std::string> offered;
    };
    const std::vector<Case> cases = {
        {"app up", {"upgrade"}},
        {"app ", {"install", "upgrade"}},
        {"app install ", {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      const RunResult result =
          RunShell(home, {*fish, "-c", "source $argv[1]; and complete -C $argv[2]",
                          (home / ".config/fish/completions/app.fish").string(), c.line});
      EXPECT_EQ(result.status, 0) << result.err;
      std::vector<std::string> lines;
      std::istringstream in(result.out);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      std::sort(lines.begin(), lines.end());
      EXPECT_EQ(lines, c.offered) << result.out;
    }
    EXPECT_FALSE(HasCanary(home.home()));
  }
}

}  // namespace
}  // namespace e2e
