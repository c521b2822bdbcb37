// Completion through the real shells: the hooks that -autocomplete-install writes are read by bash,
// zsh and fish started as an ordinary user in that user's home, a TAB typed in a terminal completes
// the command line through the installed executable, and -autocomplete-uninstall takes it all
// back. Everything runs as a user id without a database entry, so the home is the test's own.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "harness.h"
#include "stranger.h"
#include "uids.h"

namespace {

using e2e::Quote;

namespace fs = std::filesystem;

// The prompt of every shell that a test types into, so that it can tell when the shell is ready.
// The screen shows it without its trailing blank.
const std::string kPrompt = "ready> ";
const std::string kBashPrompt = "PS1='" + kPrompt + "'\n";

// A shell or tool that is missing makes a test skip, except where the environment demands the
// shells (scripts/test does), where a skip would hide that nothing was proven.
bool ShellsRequired() {
  const char* value = std::getenv("APP_REQUIRE_SHELLS");
  return value != nullptr && *value != '\0';
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// What keeps a test from running; empty when nothing does.
std::string Missing(const std::vector<std::string>& programs) {
  std::string missing;
  if (!e2e::StrangerHome::Available()) missing += " root and setpriv";
  for (const auto& program : programs) {
    if (!OnPath(program)) missing += " " + program;
  }
  return missing.empty() ? "" : "needs" + missing;
}

// Where the tool's packages put completion for every user. With a package installed, every shell
// would find it there too, and a test of the hooks could not tell them from it.
const char* const kPackagedCompletion[] = {
    "/usr/share/bash-completion/completions/app",
    "/usr/share/zsh/vendor-completions/_app",
    "/usr/share/zsh/site-functions/_app",
    "/usr/share/fish/vendor_completions.d/app.fish",
};

// Hides the packaged completion files from this test's shells: in a mount namespace of the test's
// own, each is covered by an empty regular file, which completes nothing (fish refuses to read a
// device such as /dev/null). What went wrong when that cannot be done; empty when it was done or
// there was nothing to hide. Call it before the test starts a thread, as each test runs in a
// process of its own.
std::string HideInstalledCompletion() {
  // Once per process: a later test in the same process finds them hidden already.
  static bool hidden = false;
  if (hidden) return "";
  std::string empty;
  for (const char* file : kPackagedCompletion) {
    if (!fs::exists(file)) continue;
    if (empty.empty()) {
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("a mount namespace of the test's own: ") + std::strerror(errno);
      }
      char name[] = "/tmp/app-e2e-empty-XXXXXX";
      const int fd = ::mkstemp(name);
      if (fd < 0) return std::string("an empty file: ") + std::strerror(errno);
      // Readable by the test's other users, whose shells read it.
      const bool readable = ::fchmod(fd, 0644) == 0;
      ::close(fd);
      if (!readable) return std::string("chmod ") + name + ": " + std::strerror(errno);
      empty = name;
    }
    if (::mount(empty.c_str(), file, nullptr, MS_BIND, nullptr) != 0) {
      return std::string("cover ") + file + ": " + std::strerror(errno);
    }
  }
  // The mounts hold the file; its name is no longer needed.
  if (!empty.empty()) ::unlink(empty.c_str());
  hidden = true;
  return "";
}

#define SKIP_WITHOUT(...)                                                          \
  do {                                                                             \
    const std::string missing_ = Missing({__VA_ARGS__});                           \
    if (!missing_.empty()) {                                                       \
      if (ShellsRequired()) FAIL() << missing_ << " (APP_REQUIRE_SHELLS is set)";  \
      GTEST_SKIP() << missing_;                                                    \
    }                                                                              \
    const std::string hidden_ = HideInstalledCompletion();                         \
    ASSERT_EQ(hidden_, "") << "the installed package's completion stays in sight"; \
  } while (0)

// bash's `complete -p` always single-quotes the command it holds.
std::string BashPrints(const std::string& command) {
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool HasLine(const std::string& screen, const std::string& line) {
  const std::vector<std::string> lines = Lines(screen);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A listing of exactly the two command words, as both bash and zsh show it after TAB.
bool ListsCommandWords(const std::string& screen) {
  const std::vector<std::string> expected = {"install", "upgrade"};
  for (const auto& line : Lines(screen)) {
    if (e2e::Words(line) == expected) return true;
  }
  return false;
}

// An interactive bash says that it has no terminal to control; that is all it may say.
std::string WithoutJobControlNotice(const std::string& err) {
  std::string kept;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("bash: cannot set terminal process group (", 0) == 0) continue;
    if (line == "bash: no job control in this shell") continue;
    kept += line + "\n";
  }
  return kept;
}

// Runs shells as the stranger in its home, with `app` found on PATH in `app_dir` as an operator
// would have it (fish loads a command's completions only for a command that exists), and with
// nothing from the environment of the test run that would make a shell read other start-up files.
struct Shells {
  const e2e::StrangerHome& home;
  fs::path app_dir;
  std::string config_home;  // XDG_CONFIG_HOME when not empty

  e2e::RunOptions Options(const std::vector<std::string>& argv) const {
    e2e::RunOptions options = home.Options(argv);
    options.path_prefix = app_dir.string();
    for (const char* name :
         {"ZDOTDIR", "BASH_ENV", "ENV", "INPUTRC", "PROMPT_COMMAND", "TMUX", "TMUX_PANE",
          "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_DIRS",
          "XDG_CONFIG_DIRS", "SUDO_USER", "SUDO_PS1", "fish_function_path", "fish_complete_path"}) {
      options.unset_env.push_back(name);
    }
    if (!config_home.empty()) options.set_env["XDG_CONFIG_HOME"] = config_home;
    options.set_env["TERM"] = "xterm";
    // A shell that waits for something (compinit asking about insecure directories) must not
    // hold up the run for long.
    options.timeout_seconds = 30;
    return options;
  }

  e2e::RunResult App(const std::string& flag, const fs::path& app) const {
    return e2e::Run(Options({app.string(), flag}));
  }

  // An interactive shell without any terminal: in a session of its own, so that it can neither
  // take over nor be stopped by the terminal the tests were started from; standard input is an
  // empty file, so a question at start-up reads its end instead of waiting.
  e2e::RunResult Interactive(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = {"setsid", "--wait", "timeout", "-s", "KILL", "25"};
    full.insert(full.end(), argv.begin(), argv.end());
    return e2e::Run(Options(full));
  }

  e2e::RunResult Fish(const std::string& script, const fs::path& cwd) const {
    e2e::RunOptions options = Options({"fish", "-c", script});
    options.cwd = cwd.string();
    return e2e::Run(options);
  }
};

// Terminals for shells run as the stranger: a tmux server of its own (its socket in the home, no
// configuration file read), one session of a fixed size per shell.
class Terminals {
 public:
  explicit Terminals(const Shells& shells)
      : shells_(shells), socket_((shells.home / ".tmux-socket").string()) {}
  ~Terminals() {
    if (started_) Tmux({"kill-server"}, false);
  }
  Terminals(const Terminals&) = delete;
  Terminals& operator=(const Terminals&) = delete;

  // Starts `argv` in a new session; it is killed after a minute, so that nothing outlives a
  // test run that died.
  void Open(const std::string& session, const std::vector<std::string>& argv) {
    std::vector<std::string> args = {"new-session", "-d", "-s",      session, "-x",   "100",
                                     "-y",          "30", "timeout", "-s",    "KILL", "60"};
    args.insert(args.end(), argv.begin(), argv.end());
    started_ = true;
    Tmux(args);
  }
  void Type(const std::string& session, const std::string& text) {
    Tmux({"send-keys", "-t", session, "-l", text});
  }
  void Press(const std::string& session, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", session};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  // Unchecked: a shell that has gone shows as a screen that never changes.
  std::string Screen(const std::string& session) {
    return Tmux({"capture-pane", "-p", "-t", session}, false).out;
  }
  // Looks at the screen until `done` holds for it or the time is up; the last screen is kept in
  // `screen` for the failure message.
  bool WaitFor(const std::string& session, const std::function<bool(const std::string&)>& done,
               std::string& screen, int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      screen = Screen(session);
      if (done(screen)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  // Waits for the first prompt, so that no key arrives before the line editor reads them.
  bool WaitForPrompt(const std::string& session, std::string& screen) {
    return WaitFor(
        session,
        [](const std::string& s) { return HasLine(s, kPrompt.substr(0, kPrompt.size() - 1)); },
        screen);
  }

 private:
  e2e::RunResult Tmux(const std::vector<std::string>& args, bool check = true) {
    std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::RunOptions options = shells_.Options(argv);
    options.timeout_seconds = 10;
    e2e::RunResult result = e2e::Run(options);
    if (check) {
      EXPECT_EQ(result.status, 0) << "tmux " << args[0] << ": " << result.err;
    }
    return result;
  }

  const Shells& shells_;
  std::string socket_;
  bool started_ = false;
};

// Types `line` and then `tabs` (bash lists the candidates only at a second TAB, zsh at the first)
// and waits for the screen to satisfy `done`.
void ExpectTab(Terminals& terminals, const std::string& session, const std::string& line,
               const std::vector<std::string>& tabs,
               const std::function<bool(const std::string&)>& done, const std::string& wanted) {
  SCOPED_TRACE(session + ": \"" + line + "\" and TAB");
  std::string screen;
  ASSERT_TRUE(terminals.WaitForPrompt(session, screen)) << "no prompt; the screen:\n" << screen;
  terminals.Type(session, line);
  terminals.Press(session, tabs);
  EXPECT_TRUE(terminals.WaitFor(session, done, screen))
      << "expected " << wanted << "; the screen:\n"
      << screen;
}

void ExpectListing(Terminals& terminals, const std::string& session,
                   const std::vector<std::string>& tabs) {
  ExpectTab(terminals, session, "app ", tabs, ListsCommandWords, "a line \"install  upgrade\"");
}

void ExpectCompletedWord(Terminals& terminals, const std::string& session) {
  const std::string completed = kPrompt + "app install";
  ExpectTab(
      terminals, session, "app in", {"Tab"},
      [&](const std::string& s) { return HasLine(s, completed); },
      "the line \"" + completed + "\"");
}

// The app installs and uninstalls without a word; false (after reporting) when it did not.
bool Silent(const e2e::RunResult& result, const std::string& what) {
  EXPECT_EQ(result.status, 0) << what;
  EXPECT_EQ(result.out, "") << what;
  EXPECT_EQ(result.err, "") << what;
  return result.status == 0 && result.out.empty() && result.err.empty();
}

// Every file or directory named "canary" under `dir`.
std::vector<fs::path> Canaries(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename() == "canary") found.push_back(entry.path());
  }
  return found;
}

// bash reads the file the hook went into: .bashrc for an interactive shell, the profile files
// for a login shell. A real TAB in a terminal completes through the hook.
TEST(ShellsBash, InteractiveBashRegistersTheHookAndCompletesOnTab) {
  SKIP_WITHOUT("bash", "tmux", "setsid", "timeout");
  struct Case {
    std::string file;
    std::vector<std::string> bash;
    bool tab;  // also type into a terminal
  };
  const std::vector<Case> cases = {
      {".bashrc", {"bash", "-i"}, true},
      {".bash_profile", {"bash", "-l", "-i"}, false},
      {".profile", {"bash", "-l", "-i"}, false},
  };
  unsigned uid = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    e2e::StrangerHome home(e2e::TestUid(e2e::UidBand::kShells, uid++));
    home.Write(c.file, kBashPrompt);
    const fs::path app = fs::canonical(home.CopyApp("bin/app"));
    const Shells shells{home, app.parent_path(), ""};

    if (!Silent(shells.App("-autocomplete-install", app), "install")) continue;
    const std::string rc = e2e::ReadFile(home / c.file);

    std::vector<std::string> query = c.bash;
    query.insert(query.end(), {"-c", "complete -p app"});
    e2e::RunResult registered = shells.Interactive(query);
    EXPECT_EQ(registered.status, 0) << registered.err << c.file << " holds:\n" << rc;
    EXPECT_EQ(registered.out, "complete -C " + BashPrints(Quote(app.string())) + " app\n");
    EXPECT_EQ(WithoutJobControlNotice(registered.err), "");

    if (c.tab) {
      Terminals terminals(shells);
      terminals.Open("list", c.bash);
      terminals.Open("word", c.bash);
      ExpectListing(terminals, "list", {"Tab", "Tab"});
      ExpectCompletedWord(terminals, "word");
    }

    if (!Silent(shells.App("-autocomplete-uninstall", app), "uninstall")) continue;
    e2e::RunResult gone = shells.Interactive(query);
    EXPECT_EQ(gone.status, 1) << gone.err << c.file << " holds:\n" << e2e::ReadFile(home / c.file);
    EXPECT_EQ(gone.out, "");
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
}

// zsh needs its completion system running before the bash emulation can register anything; the
// hook starts it only where the start-up file does not already, and a shell started afterwards
// says nothing on its error stream. Each .zshrc is a test of its own: a first zsh builds its
// completion cache, which takes a while, and separate tests can run side by side.
struct ZshCase {
  std::string name;
  unsigned uid;       // of the shells' band of IDs
  std::string zshrc;  // before installing
};

// Names the case in test listings instead of its bytes.
void PrintTo(const ZshCase& c, std::ostream* os) { *os << c.name; }

class ShellsZsh : public ::testing::TestWithParam<ZshCase> {};

TEST_P(ShellsZsh, InteractiveZshRegistersTheHookAndCompletesOnTab) {
  SKIP_WITHOUT("zsh", "tmux", "setsid", "timeout");
  const ZshCase& c = GetParam();
  e2e::StrangerHome home(e2e::TestUid(e2e::UidBand::kShells, c.uid));
  home.Write(".zshrc", c.zshrc);
  const fs::path app = fs::canonical(home.CopyApp("bin/app"));
  const Shells shells{home, app.parent_path(), ""};
  const std::vector<std::string> query = {"zsh", "-i", "-c", "print -r -- ${_comps[app]}"};

  if (!Silent(shells.App("-autocomplete-install", app), "install")) return;
  const std::string zshrc = e2e::ReadFile(home / ".zshrc");

  e2e::RunResult registered = shells.Interactive(query);
  EXPECT_EQ(registered.status, 0);
  EXPECT_EQ(registered.err, "") << ".zshrc holds:\n" << zshrc;
  EXPECT_NE(registered.out, "\n");
  EXPECT_NE(registered.out.find(app.string()), std::string::npos) << registered.out;

  {
    Terminals terminals(shells);
    // zsh takes its prompt from the environment, so the start-up file stays as the case has it.
    terminals.Open("list", {"env", "PS1=" + kPrompt, "zsh", "-i"});
    terminals.Open("word", {"env", "PS1=" + kPrompt, "zsh", "-i"});
    ExpectListing(terminals, "list", {"Tab"});
    ExpectCompletedWord(terminals, "word");
  }

  if (!Silent(shells.App("-autocomplete-uninstall", app), "uninstall")) return;
  e2e::RunResult gone = shells.Interactive(query);
  EXPECT_EQ(gone.status, 0);
  EXPECT_EQ(gone.out, "\n") << ".zshrc holds:\n" << e2e::ReadFile(home / ".zshrc");
  EXPECT_EQ(gone.err, "");
  EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(
    Zshrc, ShellsZsh,
    ::testing::Values(ZshCase{"Empty", 10, ""},
                      ZshCase{"CompletionSystemAlreadyStarted", 11,
                              "autoload -U compinit && compinit\n"},
                      ZshCase{"BashEmulationWithoutTheCompletionSystem", 12,
                              "autoload -U +X bashcompinit && bashcompinit\n"}),
    [](const ::testing::TestParamInfo<ZshCase>& param) { return param.param.name; });

// fish loads the completion file from its configuration directory, wherever XDG_CONFIG_HOME puts
// that, and offers what the executable prints.
TEST(ShellsFish, FishOffersTheCommandWordsFromTheCompletionFile) {
  SKIP_WITHOUT("fish");
  struct Case {
    std::string name;
    std::string config_home;  // relative to the home; empty for ~/.config
  };
  const std::vector<Case> cases = {
      {"~/.config", ""},
      {"XDG_CONFIG_HOME", "settings"},
  };
  unsigned uid = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::StrangerHome home(e2e::TestUid(e2e::UidBand::kShells, uid++));
    const std::string config = c.config_home.empty() ? ".config" : c.config_home;
    home.MakeDir(config + "/fish");
    // Completion also offers the files of the working directory; an empty one offers none.
    home.MakeDir("work");
    const fs::path app = fs::canonical(home.CopyApp("bin/app"));
    const Shells shells{home, app.parent_path(),
                        c.config_home.empty() ? "" : (home / c.config_home).string()};
    const fs::path hook = home / config / "fish" / "completions" / "app.fish";

    if (!Silent(shells.App("-autocomplete-install", app), "install")) continue;
    const std::string file = e2e::ReadFile(hook);

    e2e::RunResult all = shells.Fish("complete -C'app '", home / "work");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(SortedLines(all.out), (std::vector<std::string>{"install", "upgrade"}))
        << all.out << "app.fish holds:\n"
        << file;
    EXPECT_EQ(all.err, "");
    e2e::RunResult one = shells.Fish("complete -C'app in'", home / "work");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "install\n");
    EXPECT_EQ(one.err, "");
    // A word that starts with "-" must reach the executable as a word, not as an option of the
    // hook's own fish commands.
    e2e::RunResult flag = shells.Fish("complete -C'app -autocomplete-u'", home / "work");
    EXPECT_EQ(flag.status, 0);
    EXPECT_EQ(flag.out, "-autocomplete-uninstall\n");
    EXPECT_EQ(flag.err, "");

    if (!Silent(shells.App("-autocomplete-uninstall", app), "uninstall")) continue;
    e2e::RunResult none = shells.Fish("complete -C'app '", home / "work");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "");
  }
}

// An executable in a directory whose name the shells would read as syntax: every shell starts
// cleanly without running any of it, completion goes through, and uninstalling finds the lines
// again. One test per name, for the same reason as the zsh tests.
struct OddDirCase {
  std::string name;
  unsigned uid;  // of the shells' band of IDs
  std::string dir;
};

void PrintTo(const OddDirCase& c, std::ostream* os) { *os << c.name; }

class ShellsQuoting : public ::testing::TestWithParam<OddDirCase> {};

TEST_P(ShellsQuoting, HookRunsNothingOfThePathAndStillCompletes) {
  SKIP_WITHOUT("bash", "zsh", "fish", "tmux", "setsid", "timeout");
  const OddDirCase& c = GetParam();
  e2e::StrangerHome home(e2e::TestUid(e2e::UidBand::kShells, c.uid));
  home.Write(".bashrc", kBashPrompt);
  home.Write(".zshrc", "");
  home.MakeDir(".config/fish");
  home.MakeDir("work");
  const fs::path app = fs::canonical(home.CopyApp(c.dir + "/app"));
  const Shells shells{home, app.parent_path(), ""};
  const std::vector<std::string> bash_query = {"bash", "-i", "-c", "complete -p app"};
  const std::vector<std::string> zsh_query = {"zsh", "-i", "-c", "print -r -- ${_comps[app]}"};

  if (!Silent(shells.App("-autocomplete-install", app), "install")) return;
  const std::string hooks = ".bashrc holds:\n" + e2e::ReadFile(home / ".bashrc") +
                            ".zshrc holds:\n" + e2e::ReadFile(home / ".zshrc");

  e2e::RunResult bash = shells.Interactive(bash_query);
  EXPECT_EQ(bash.status, 0) << bash.err << hooks;
  EXPECT_EQ(bash.out, "complete -C " + BashPrints(Quote(app.string())) + " app\n") << hooks;
  EXPECT_EQ(WithoutJobControlNotice(bash.err), "") << hooks;

  e2e::RunResult zsh = shells.Interactive(zsh_query);
  EXPECT_EQ(zsh.status, 0);
  EXPECT_NE(zsh.out, "\n");
  EXPECT_EQ(zsh.err, "") << hooks;

  e2e::RunResult fish = shells.Fish("complete -C'app in'", home / "work");
  EXPECT_EQ(fish.status, 0);
  EXPECT_EQ(fish.out, "install\n") << e2e::ReadFile(home / ".config/fish/completions/app.fish");
  EXPECT_EQ(fish.err, "");

  {
    Terminals terminals(shells);
    terminals.Open("bash", {"bash", "-i"});
    terminals.Open("zsh", {"env", "PS1=" + kPrompt, "zsh", "-i"});
    ExpectCompletedWord(terminals, "bash");
    ExpectCompletedWord(terminals, "zsh");
  }
  EXPECT_EQ(Canaries(home.home()), std::vector<fs::path>{});

  if (!Silent(shells.App("-autocomplete-uninstall", app), "uninstall")) return;
  EXPECT_EQ(shells.Interactive(bash_query).status, 1) << ".bashrc holds:\n"
                                                      << e2e::ReadFile(home / ".bashrc");
  EXPECT_EQ(shells.Interactive(zsh_query).out, "\n") << ".zshrc holds:\n"
                                                     << e2e::ReadFile(home / ".zshrc");
  EXPECT_EQ(shells.Fish("complete -C'app in'", home / "work").out, "");
  EXPECT_EQ(Canaries(home.home()), std::vector<fs::path>{});
  EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(
    OddDirectory, ShellsQuoting,
    ::testing::Values(OddDirCase{"BlankAndCommandSubstitution", 30, "my tools $(touch canary)"},
                      OddDirCase{"QuotesBackquotesAndBackslash", 31,
                                 "it's `touch canary`; \\ \"quoted\""}),
    [](const ::testing::TestParamInfo<OddDirCase>& param) { return param.param.name; });

}  // namespace
