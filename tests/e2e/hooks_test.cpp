// Installing and removing the completion hooks in an operator's start-up files, seen from
// outside. Every run happens as a user id without a database entry, in a home of the test's own,
// so the files touched are the test's and permission failures are real. Each test has its own id
// so that temporary copies in /tmp can be told apart when tests run side by side.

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

#include "expected.h"
#include "file_tree.h"
#include "harness.h"
#include "stranger.h"
#include "texts.h"

namespace {

using e2e::Entry;
using e2e::EntryOf;
using e2e::Errors;
using e2e::Fill;
using e2e::FishQuote;
using e2e::Inode;
using e2e::Quote;
using e2e::Tree;
using e2e::TreeOf;
using e2e::Visible;

using e2e::kBothFlags;
using e2e::kListing;

namespace fs = std::filesystem;
using e2e::RunResult;
using e2e::StrangerHome;

// Base of the user ids the tests switch to. Tests add their own offset, 1 to 17 in this file, so a
// new test needs one that is not in use. The resulting ids must have no entry in the user
// database, or the home would come from there instead of HOME.
constexpr uid_t kUid = 54400;
const char kNeedsRoot[] = "running as another user needs root and /usr/bin/setpriv";

const std::string kInstall = "-autocomplete-install";
const std::string kUninstall = "-autocomplete-uninstall";
const std::string kNoShellsToInstall = "Did not find any shells to install\n";
const std::string kNoShellsToUninstall = "Did not find any shells to uninstall\n";
// The first half is true when compdef is already a function, and the part after || is then
// skipped, so an existing completion set-up is not started again. autoload -U +X loads compinit at
// once without alias expansion, and && starts it if loading worked.
const std::string kCompinit =
    "(( $+functions[compdef] )) || { autoload -U +X compinit && compinit }";
// Gives zsh the bash-style "complete" command that the zsh line depends on. That command works
// through compdef, which is why a complete block has this line after the compinit one.
const std::string kAutoload = "autoload -U +X bashcompinit && bashcompinit";

// bash and zsh evaluate the argument of "complete -C" as shell code, hence the second quoting.
std::string BashLine(const std::string& app) { return "complete -C " + Quote(Quote(app)) + " app"; }
// Differs from the bash line by -o nospace, which keeps a blank from being put after a completed
// word. Because of this difference, removing the zsh line from a .zshrc leaves a bash line there
// alone.
std::string ZshLine(const std::string& app) {
  return "complete -o nospace -C " + Quote(Quote(app)) + " app";
}
// What installing appends to a .zshrc that holds neither of the two set-up lines.
std::string ZshBlock(const std::string& app) {
  // The leading line end leaves an empty line after a finished last line and completes an
  // unfinished one. For an empty .zshrc this text is the whole expected file.
  return "\n" + kCompinit + "\n" + kAutoload + "\n" + ZshLine(app) + "\n";
}
// The function hands the typed line to the executable in COMP_LINE, exported for that call.
// Joining the words loses a blank at the end, so it is put back when the current word is empty:
// "app " gives "app" and then "app " again, while "app up" stays as it is. The path is quoted
// once, as fish runs it directly. What the executable prints becomes the candidates for app.
std::string FishFile(const std::string& app) {
  return "\n"
         "function __complete_app\n"
         "    set -lx COMP_LINE (string join ' ' (commandline -o))\n"
         "    test (commandline -ct) = \"\"\n"
         "    and set COMP_LINE \"$COMP_LINE \"\n"
         "    " +
         FishQuote(app) +
         "\n"
         "end\n"
         "complete -c app -a \"(__complete_app)\"\n"
         "\n";
}

// The messages of a printed error list whose texts come from the operating system and so are
// not known byte for byte.
std::vector<std::string> ErrorMessages(const std::string& out) {
  // The group captures the count, and the whole match ends after the first "\n\t* ", so its length
  // is where the first message starts: 21 characters for "1 error occurred:\n\t* ".
  static const std::regex head(R"(^(\d+) errors? occurred:\n\t\* )");
  std::smatch m;
  const std::string tail = "\n\n\n";
  // The order of the conditions matters. The length test comes before the compare because
  // out.size() - tail.size() would wrap round for a shorter text, and it also makes sure that head
  // and tail do not overlap when the body is cut out below.
  if (!std::regex_search(out, m, head) ||
      out.size() < static_cast<size_t>(m.length(0)) + tail.size() ||
      out.compare(out.size() - tail.size(), tail.size(), tail) != 0) {
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and an empty list goes back to the caller.
    ADD_FAILURE() << "not an error list: \"" << out << "\"";
    return {};
  }
  const size_t start = static_cast<size_t>(m.length(0));
  const std::string body = out.substr(start, out.size() - tail.size() - start);
  std::vector<std::string> messages;
  // The separator "\n\t* " has four characters, hence next + 4. When none follows, next is npos,
  // and next - from is still at least as large as the rest, so substr takes everything up to the
  // end. An empty body yields one empty message.
  for (size_t from = 0;;) {
    const size_t next = body.find("\n\t* ", from);
    messages.push_back(body.substr(from, next - from));
    if (next == std::string::npos) break;
    from = next + 4;
  }
  const size_t count = std::stoul(m[1]);
  // The printed count must agree with the messages found. Rebuilding the text with Errors then
  // checks the rest, such as "error" against "errors".
  EXPECT_EQ(count, messages.size()) << out;
  EXPECT_EQ(out, Errors(messages)) << "count word or layout";
  return messages;
}

// An error from a file operation names the operation, then the path, then the reason.
void ExpectNamesPath(const std::string& message, const fs::path& path) {
  const size_t at = message.find(path.string());
  // Has to stop the function: with npos the two comparisons below would calculate with a position
  // that does not exist.
  ASSERT_NE(at, std::string::npos) << "\"" << message << "\" does not name " << path;
  EXPECT_GT(at, 0u) << "no operation before the path: " << message;
  EXPECT_GT(message.size(), at + path.string().size()) << "no reason after the path: " << message;
}

// lstat asks about the name itself and not about what a link points to, so a dangling link counts
// as existing. Where a test expects a file to be gone, a leftover link would therefore fail it
// too. A path that lstat cannot reach reads as absent.
bool Exists(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The mask can be read just by setting it, so it is set to 0 and put back at once. The two calls
// belong together, since in between the whole process creates files without a mask.
unsigned Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A copy of the binary the operator runs, by its resolved absolute path.
std::string AppAt(const StrangerHome& home, const std::string& relative) {
  // The program writes its resolved path into the hooks, so the expected lines must be built from
  // the same form. A temporary directory reached through a link would otherwise give a different
  // text.
  return fs::canonical(home.CopyApp(relative)).string();
}

RunResult RunAs(const StrangerHome& home, const std::string& app,
                const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
  // The executable's path comes first in argv, then args. Entries of env are written over those
  // from home.Options, so a test can change HOME for one run; a variable cannot be removed this
  // way.
  e2e::RunOptions options = home.Options({app});
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  for (const auto& [name, value] : env) options.set_env[name] = value;
  return e2e::Run(options);
}

// Gives a file or directory of the home to root, so that the stranger may not write it; with
// `group`, the stranger's own group keeps the group bits.
void GiveToRoot(const fs::path& path, unsigned mode, gid_t group = 0) {
  // With mode 0604 and group 0 the stranger falls under the bits for others. With the stranger's
  // own group and mode 0640 the group bits apply. Either way the file can be read but not written,
  // which the uninstall cases of HooksFileErrors rely on.
  ASSERT_EQ(::lchown(path.c_str(), 0, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0) << path;
}

void ExpectSuccess(const RunResult& result) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// Both flags are tried on the same home in each case. That works because neither may change
// anything, so the uninstall starts from the same tree as the install. Finding no shell counts as
// a failure with status 1, but its text is a plain sentence, not an error list.
TEST(HooksNoShells, NothingToInstallIntoOrRemoveFromTouchesNothing) {
  // GTEST_SKIP ends the test here, before the first StrangerHome is made, since switching to
  // another user id needs root. The other tests open with the same guard.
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
         // The target is relative, so it is looked up in the home and not found. An append that
         // created missing files would make .bashrc.gone through this link, and the tree would no
         // longer match.
         fs::create_symlink(".bashrc.gone", home / ".bashrc");
         ::lchown((home / ".bashrc").c_str(), home.uid(), home.uid());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(kUid + 1);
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
    StrangerHome home(kUid + 2);
    const std::string app = AppAt(home, "bin/app");
    for (const auto& [name, content] : c.files) home.Write(name, content, 0640);
    Tree expected = TreeOf(home.home());
    expected[c.target].content = Fill(c.after, {{"{B}", BashLine(app)}});
    // Taken before the run. A program that wrote a new file and renamed it over the old one could
    // pass the tree comparison but would show a different inode.
    const ino_t inode = Inode(home / c.target);
    ExpectSuccess(RunAs(home, app, {kInstall}));
    EXPECT_EQ(TreeOf(home.home()), expected);
    // Appended in place, not replaced.
    EXPECT_EQ(Inode(home / c.target), inode);
  }
}

// The check for existence and the append both go through the link. The expected change is
// therefore in .profile in the first part and in dotfiles/bashrc in the second, while the entry of
// the link itself stays as recorded.
TEST(HooksBash, LinksAreFollowedToFindAndWriteTheStartUpFile) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  {
    SCOPED_TRACE("dangling .bashrc: .profile is used");
    StrangerHome home(kUid + 3);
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
    StrangerHome home(kUid + 3);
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

// Each set-up line is looked for separately, and what is missing goes into one block. "{A}\n{C}"
// has both, so the block is "\n{Z}\n", whose first line end finishes the {C} line. With "
// {C}\n{A}\n" the indented line does not match, so "\n{C}\n{Z}\n" is added.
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
    StrangerHome home(kUid + 4);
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

// Fish has no start-up file to extend here; its hook is a file of its own inside the fish
// directory. Where both xdg/fish and .config/fish exist, the hook goes to the first and the second
// stays empty.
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
    StrangerHome home(kUid + 5);
    const std::string app = AppAt(home, "bin/app");
    for (const auto& dir : c.dirs) home.MakeDir(dir);
    home.Write(c.fish_dir + "/config.fish", "set -g x 1\n");
    std::map<std::string, std::string> env;
    if (c.xdg) env["XDG_CONFIG_HOME"] = c.xdg->empty() ? "" : (home / *c.xdg).string();

    Tree expected = TreeOf(home.home());
    const std::string completions = c.fish_dir + "/completions";
    // A missing completions directory is expected to appear, with mode 0755 under a mask of 022.
    // One that was made beforehand keeps its recorded entry as the expectation, so a change of its
    // mode or owner would fail.
    if (expected.count(completions) == 0) {
      expected[completions] = {"dir", 0775 & ~mask, home.uid(), ""};
    }
    expected[completions + "/app.fish"] = {"file", 0666 & ~mask, home.uid(), FishFile(app)};

    ExpectSuccess(RunAs(home, app, {kInstall}, env));
    EXPECT_EQ(TreeOf(home.home()), expected);
  }
}

// Three installed hooks give three messages in the order bash, zsh, fish, and the tree must equal
// the one after the first install. Checking that first result in detail matters, since an install
// that had written nothing would also leave the tree unchanged the second time.
TEST(HooksInstall, SecondInstallReportsEveryShellAndChangesNothing) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(kUid + 6);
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
  // The third environment also names the configuration directory, with a separator at its end. It
  // leads to the same .config/fish, so the expected output is the same for all three.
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
    StrangerHome zsh_only(kUid + 6);
    const std::string zsh_app = AppAt(zsh_only, "bin/app");
    zsh_only.Write(".zshrc", "");
    ExpectSuccess(RunAs(zsh_only, zsh_app, {kInstall}));
    const Tree once = TreeOf(zsh_only.home());
    const RunResult again = RunAs(zsh_only, zsh_app, {kInstall});
    EXPECT_EQ(again.status, 1);
    // This literal fixes the layout that other checks take from Errors: the singular word, a tab
    // and a star before the message, and three line ends at the close.
    EXPECT_EQ(again.out, "1 error occurred:\n\t* already installed in " + zsh_only.home().string() +
                             "/.zshrc\n\n\n");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(TreeOf(zsh_only.home()), once);
  }
}

// An error for bash must not keep zsh from being installed, and it still makes the status 1. The
// bash line has to match whole apart from a CR at its end: "{B}\r\n" counts as installed, while
// "{B} \n" and "{B}2\n" do not and get the real line added below them.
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
    StrangerHome home(kUid + 7);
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
    StrangerHome home(kUid + 7);
    const std::string app = AppAt(home, "bin/app");
    home.Write(".bashrc", "");
    home.Write(".zshrc", "");
    home.Write(".config/fish/completions/app.fish", "# someone else's\n", 0600);
    // Recorded with its content and its mode of 0600, so that both a rewrite and a changed mode
    // would be noticed.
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

// Uninstall takes out the line but not the empty line install put before it: "export A=1\n"
// becomes "export A=1\n\n{B}\n" and then "export A=1\n\n". The fish file is deleted, while the
// completions directory made by install stays. Further uninstalls find nothing, report the three
// shells and must change nothing.
TEST(HooksUninstall, RemovesWhatInstallAddedAndThenReportsEveryShell) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(kUid + 8);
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
    StrangerHome fresh(kUid + 8);
    const std::string fresh_app = AppAt(fresh, "bin/app");
    fresh.Write(".profile", "# p\n");
    // The directory holds no app.fish, and .profile is the start-up file found, so bash and fish
    // both count as present and both report a missing hook. That is a different answer from
    // finding no shells.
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

// Lines equal to the hook are dropped, wherever and however often they occur, and the others are
// written back, each ended by a plain LF: "x\r\ny\r\n{B}\r\n" becomes "x\ny\n", and an unfinished
// last "z" becomes "z\n". The hook with a blank or an x attached is another line and stays, as
// does a bash line in .zshrc. A file left without lines remains as an empty file.
TEST(HooksUninstall, RemovesEveryCopyAndRewritesTheOtherLinesInPlace) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string file;
    unsigned mode;
    std::string before;  // "{B}" bash line, "{Z}" zsh line, "{C}"/"{A}" zsh set-up lines
    std::string after;
  };
  // Longer than 65536 bytes, so a reader working with a line buffer of that size would split the
  // line. In the last case {Z} follows it directly, and that tail must not be taken for a hook on
  // a line of its own.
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
    // Several cases use the same file, so the start of the pattern tells them apart. substr
    // accepts a length of 40 even where the text is shorter.
    SCOPED_TRACE(c.file + " " + c.before.substr(0, 40));
    StrangerHome home(kUid + 9);
    const std::string app = AppAt(home, "bin/app");
    const std::map<std::string, std::string> values = {{"{B}", BashLine(app)},
                                                       {"{Z}", ZshLine(app)},
                                                       {"{C}", kCompinit},
                                                       {"{A}", kAutoload},
                                                       {"{LONG}", long_line}};
    home.Write(c.file, Fill(c.before, values), static_cast<int>(c.mode));
    Tree expected = TreeOf(home.home());
    expected[c.file].content = Fill(c.after, values);
    const ino_t inode = Inode(home / c.file);

    ExpectSuccess(RunAs(home, app, {kUninstall}));
    // Same content as expected, same mode and owner, no backup left beside it.
    EXPECT_EQ(TreeOf(home.home()), expected);
    // Rewritten in place: still the same file.
    EXPECT_EQ(Inode(home / c.file), inode);
    EXPECT_TRUE(home.TempCopies().empty());
  }
}

TEST(HooksFileErrors, FailedFileOperationNamesThePathAndLeavesTheFile) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::string flag;
    std::function<void(const StrangerHome&, const std::string& app)> prepare;
    std::string named;  // the path the error names, relative to the home
    bool backup_stays;  // the start-up file's ".bck" is left with its old content and mode
    bool with_zsh;      // a writable .zshrc, handled as usual next to the failure
  };
  const std::vector<Case> cases = {
      {"install: start-up file read-only and root's", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.Write(".bashrc", "# root's\n");
         GiveToRoot(home / ".bashrc", 0444);
       },
       ".bashrc", false, true},
      {"install: start-up file unreadable and root's", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.Write(".bashrc", "# root's\n");
         // The stranger cannot even read this file. Install reports a failed operation on it,
         // whereas uninstall, in the last block of this test, answers that nothing is installed
         // there.
         GiveToRoot(home / ".bashrc", 0600);
       },
       ".bashrc", false, true},
      {"install: fish directory root's", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.MakeDir(".config/fish");
         // The directory can be entered but not written to, so completions cannot be made. The
         // error names that directory, not the app.fish inside it.
         GiveToRoot(home / ".config/fish", 0755);
       },
       ".config/fish/completions", false, true},
      {"install: completions is a file", kInstall,
       [](const StrangerHome& home, const std::string&) {
         home.Write(".config/fish/completions", "not a directory\n");
       },
       ".config/fish/completions", false, true},
      // The backup is made, the temporary copy is written, copying it back is refused.
      {"uninstall: start-up file root's, readable by others only", kUninstall,
       [](const StrangerHome& home, const std::string& app) {
         home.Write(".bashrc", "# root's\n" + BashLine(app) + "\n# end\n");
         // Others may read, so the line is found, and the home belongs to the stranger, so a
         // backup can be created beside the file. The write to .bashrc itself is what the mode
         // refuses.
         GiveToRoot(home / ".bashrc", 0604);
       },
       ".bashrc", true, true},
      // The same through the group: a backup made with the usual 0644 would be more open.
      {"uninstall: start-up file root's, readable by the group", kUninstall,
       [](const StrangerHome& home, const std::string& app) {
         home.Write(".bashrc", BashLine(app) + "\n");
         GiveToRoot(home / ".bashrc", 0640, home.uid());
       },
       ".bashrc", true, true},
      // Not even the backup can be made.
      {"uninstall: home directory read-only", kUninstall,
       [](const StrangerHome& home, const std::string& app) {
         home.Write(".bashrc", "# mine\n" + BashLine(app) + "\n");
         // The file stays writable, but a directory without write permission accepts no new name,
         // so creating .bashrc.bck fails and .bashrc is left alone. This case has no .zshrc,
         // because its uninstall would need a backup in the same directory and add a second error.
         ASSERT_EQ(::chmod(home.home().c_str(), 0555), 0);
       },
       ".bashrc.bck", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(kUid + 10);
    const std::string app = AppAt(home, "bin/app");
    if (c.with_zsh) {
      home.Write(".zshrc", c.flag == kInstall ? "" : "# z\n" + ZshLine(app) + "\n");
    }
    c.prepare(home, app);
    // Taken after prepare, so root's ownership and the changed modes are part of what must remain.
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
    if (c.backup_stays) {
      // The backup has the content and mode of .bashrc, but the stranger's process created it,
      // hence the other owner. It stays because the write back failed; after a successful
      // uninstall no .bck remains.
      Entry backup = before.at(".bashrc");
      backup.owner = home.uid();
      expected[".bashrc.bck"] = backup;
    }
    EXPECT_EQ(TreeOf(home.home()), expected);
    EXPECT_TRUE(home.TempCopies().empty());
  }

  {
    SCOPED_TRACE("uninstall: a start-up file that cannot be read holds no line");
    StrangerHome home(kUid + 10);
    const std::string app = AppAt(home, "bin/app");
    home.Write(".bashrc", BashLine(app) + "\n");
    // Mode 0600 with root as owner hides the content from the stranger. The answer is the ordinary
    // "does not installed" message without a system reason, so it can be compared exactly.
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

// Without a database entry the program needs both HOME and USER with a value. When one is missing
// it must give up on all shells, for install and uninstall alike, rather than fall back to the
// working directory, where matching files lie ready.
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
    StrangerHome home(kUid + 11);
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
      // Built here instead of through RunAs, which can set variables but not remove them.
      // XDG_CONFIG_HOME is given so that fish could be reached without knowing the home; it must
      // be ignored too.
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

// HOME helps ids without a database entry, but does not replace a listed home that is missing. The
// id is fixed and lies outside the kUid range because this case needs an entry that the system
// itself provides.
TEST(HooksUser, HomeComesFromTheUserDatabaseBeforeTheEnvironment) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  // A user with an entry whose home does not exist: a HOME full of start-up files must not
  // stand in for it.
  const passwd* entry = ::getpwuid(65534);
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

// Two copies of the executable take turns on one home, and each block builds on the files left by
// the one before, so their order cannot be changed. Bash and zsh lines belong to the path they
// name, while app.fish belongs to whichever copy asks, because it is found by its name.
TEST(HooksExecutable, MovedExecutableFindsOnlyTheFishHook) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(kUid + 12);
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
    // Both set-up lines are already there from the first install, so one empty line and the new
    // zsh line are added.
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), zsh_old + "\n" + ZshLine(new_app) + "\n");
    EXPECT_EQ(e2e::ReadFile(fish_file), FishFile(new_app));
  }
  {
    SCOPED_TRACE("uninstall from the old path takes only the old lines");
    ExpectSuccess(RunAs(home, old_app, {kUninstall}));
    // From "# b\n\n{old}\n\n{new}\n" the old line is taken and the empty lines stay. The last
    // block then removes the new line as well and leaves "# b\n\n\n", one empty line for each
    // install.
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "# b\n\n\n" + BashLine(new_app) + "\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"),
              "# z\n\n" + kCompinit + "\n" + kAutoload + "\n\n" + ZshLine(new_app) + "\n");
    // By now the file named new/app, yet the uninstall from old/app removes it, as its content is
    // not compared. This is why the next block finds fish missing.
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

// The expected line is the same for each way of starting, since it is built from the canonical
// path that AppAt returns. The relative ways are looked up from the home, which is the working
// directory of the run.
TEST(HooksExecutable, LinesNameTheResolvedAbsolutePath) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(kUid + 13);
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
    // Starts each run with an empty file; the line left by the run before would otherwise make
    // this install fail as already done.
    home.Write(".bashrc", "");
    ExpectSuccess(RunAs(home, started, {kInstall}));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), std::string(1, '\n') + line + "\n");
  }
}

// Tells whether a command inside a directory name was run, since touch would have left a file
// called canary or canary2. rfind with position 0 compares the start of the name, so a directory
// called "$(touch canary)" is not taken for such a file.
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
    StrangerHome home(kUid + 14);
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
    // Looks at the start of the output alone. The count of three shows that bash, zsh and fish
    // each recognised their own hook despite the unusual path.
    EXPECT_EQ(again.out.rfind("3 errors occurred:\n", 0), 0u) << again.out;

    ExpectSuccess(RunAs(home, app, {kUninstall}));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "\n");
    EXPECT_EQ(e2e::ReadFile(home / ".zshrc"), "\n" + kCompinit + "\n" + kAutoload + "\n");
    EXPECT_FALSE(Exists(home / ".config/fish/completions/app.fish"));
    EXPECT_FALSE(HasCanary(home.home()));
  }
}

// Returns the first place where the program can be executed. No value means the shell is not
// installed there, and the caller leaves out that shell's part instead of failing.
std::optional<std::string> Program(const std::string& name) {
  for (const std::string dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  }
  return std::nullopt;
}

// Runs a shell as the stranger, in an empty directory so that no file name completes.
RunResult RunShell(const StrangerHome& home, const std::vector<std::string>& argv) {
  // The directory may exist already, as one test runs several shells in the same home. It lies
  // inside the home, where HasCanary will find a file that a shell created.
  home.MakeDir("empty");
  e2e::RunOptions options = home.Options(argv);
  options.cwd = (home / "empty").string();
  return e2e::Run(options);
}

// Here the shells themselves load the hooks, which shows that the quoted text means the right path
// and not merely that it has the expected form. /bin/bash is required; the zsh and fish parts run
// where Program finds those shells.
TEST(HooksShells, HookWithAnUnusualPathRunsNothingAndNamesTheExecutable) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(kUid + 15);
  const std::string app = AppAt(home, "my tools/$(touch canary)/app");
  home.Write(".bashrc", "");
  home.Write(".zshrc", "");
  home.MakeDir(".config/fish");
  ExpectSuccess(RunAs(home, app, {kInstall}));

  {
    // The script exits with 3 if .bashrc cannot be sourced and with 4 if app has no completion.
    // After the first eval the words of "complete -C code app" are $1 to $4, so $3 is the code
    // with its outer quoting removed. The second eval removes the inner one and leaves the path in
    // $1.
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
    // compinit records completions in _comps. The entry is split into words with (z), freed of one
    // level of quoting with (Q), and its last word, the code after -C, is evaluated. print -rn
    // writes the path without interpreting backslashes or adding a line end.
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
    // The blank at the end matters: "app " asks for a new word and gets both commands, "app up"
    // completes the word begun, and "app install " has nothing more to offer. The output is sorted
    // before the comparison, so offered must be written in sorted order.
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

// Two flags that contradict each other give one fixed message on standard output and status 1. A
// request for help or the version wins over a flag before or after it and ends with 0. An argument
// that merely resembles a flag, or follows "--", counts as an unknown command: the listing on
// standard error and status 127.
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
  // One home serves all cases, since none may change it. Its .bashrc holds the line, while .zshrc
  // and fish lack their hooks, so a mistaken install would change the last two and a mistaken
  // uninstall the first.
  StrangerHome home(kUid + 16);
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

// A flag takes effect wherever it stands among the arguments, and the command words, the extra x
// and the unknown -x beside it are ignored. ExpectSuccess demands empty output, which a started
// command would spoil.
TEST(HooksFlags, CommandWordNextToAFlagDoesNotRun) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(kUid + 17);
  const std::string app = AppAt(home, "bin/app");
  home.Write(".bashrc", "# b\n");
  // Each installation appends an empty line and the line; removal leaves the empty line.
  const std::string block = "\n" + BashLine(app) + "\n";
  // The steps share one .bashrc and have to alternate: an install succeeds while the line is
  // absent, and a removal needs the block to be the last thing in the file.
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
    // Follows the file by calculation. Installing appends the whole block; removing cuts the
    // block's length but gives back one character, its leading line end. So "# b\n" becomes "#
    // b\n\n{B}\n", then "# b\n\n", and the next install gives "# b\n\n\n{B}\n".
    bashrc = step.installs ? bashrc + block : bashrc.substr(0, bashrc.size() - block.size() + 1);
    ExpectSuccess(RunAs(home, app, step.args));
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), bashrc);
  }
  EXPECT_TRUE(home.TempCopies().empty());
}

}  // namespace
