// Runs that meet a lock on the start-up file that another program holds: each waits for it and
// says so, then edits the file once the lock is free, the new file's lock when the file was
// replaced meanwhile, and one file behind two shells' names in turn.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "file_tree.h"
#include "harness.h"
#include "hooks_fixture.h"
#include "processes.h"
#include "stranger.h"
#include "uids.h"

namespace {

namespace fs = std::filesystem;
using e2e::BashLine;
using e2e::kAutoload;
using e2e::kCompinit;
using e2e::kInstall;
using e2e::kNeedsRoot;
using e2e::kUninstall;
using e2e::RunResult;
using e2e::SecondsSince;
using e2e::Started;
using e2e::StrangerHome;
using e2e::TestUid;
using e2e::UidBand;
using e2e::ZshLine;

using Clock = std::chrono::steady_clock;

// Whether the process has ended (and waits, unreaped, for its parent).
bool Ended(pid_t pid) {
  const std::string stat = e2e::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.size() < paren + 3 || stat[paren + 2] == 'Z';
}

// Takes flock on a file or directory the way another program would, until destroyed.
class OutsideLock {
 public:
  explicit OutsideLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path << ": " << std::strerror(errno);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << std::strerror(errno);
  }
  ~OutsideLock() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(HooksLocks, EditWaitsForALockHeldFromOutside) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::string flag;
    std::string locked;  // relative to the home
    std::string file;    // the one file that changes
    std::string before;  // "{B}" the bash line, "{Z}" the zsh line
    std::string after;
  };
  const std::vector<Case> cases = {
      {"install into .bashrc", kInstall, ".bashrc", ".bashrc", "# b\n", "# b\n\n{B}\n"},
      {"uninstall from .bashrc", kUninstall, ".bashrc", ".bashrc", "# b\n{B}\n# c\n", "# b\n# c\n"},
      {"install into .zshrc", kInstall, ".zshrc", ".zshrc", "{C}\n{A}\n", "{C}\n{A}\n\n{Z}\n"},
      {"uninstall from .zshrc", kUninstall, ".zshrc", ".zshrc", "{Z}\n", ""},
      {"install for fish", kInstall, ".config/fish", ".config/fish/completions/app.fish", "", ""},
      {"uninstall for fish", kUninstall, ".config/fish", ".config/fish/completions/app.fish", "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksLocks, 0));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    const std::map<std::string, std::string> values = {
        {"{B}", BashLine(app)}, {"{Z}", ZshLine(app)}, {"{C}", kCompinit}, {"{A}", kAutoload}};
    auto fill = [&](std::string text) {
      for (const auto& [key, value] : values) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) {
          text.replace(at, key.size(), value);
        }
      }
      return text;
    };
    const bool fish = c.locked == ".config/fish";
    if (fish) {
      home.MakeDir(".config/fish");
      if (c.flag == kUninstall) home.Write(c.file, "# installed\n");
    } else {
      home.Write(c.file, fill(c.before));
    }
    const e2e::Tree before = e2e::TreeOf(home.home());

    OutsideLock lock(home / c.locked);
    const auto locked = Clock::now();
    Started run(home.Options({app, c.flag}));
    // The run says why it waits, on standard error, within two seconds.
    const std::string waiting =
        "Waiting for " + (home / c.locked).string() + ": another program holds its lock\n";
    std::string err;
    while (err.find('\n') == std::string::npos && SecondsSince(locked) < 2) {
      run.Stream(
          {1}, [&](int, const char* data, size_t size) { err.append(data, size); }, 100);
    }
    EXPECT_EQ(err, waiting) << "after " << SecondsSince(locked) << " s";
    std::this_thread::sleep_until(locked + std::chrono::seconds(3));
    EXPECT_FALSE(Ended(run.pid())) << "did not wait for the lock";
    EXPECT_EQ(e2e::TreeOf(home.home()), before) << "changed while the lock was held";
    lock.Release();
    const RunResult result = run.Finish();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(err + result.err, waiting);
    if (fish) {
      EXPECT_EQ(fs::exists(home / c.file), c.flag == kInstall);
    } else {
      EXPECT_EQ(e2e::ReadFile(home / c.file), fill(c.after));
    }
  }
}

// Another program replaces the start-up file (an editor's safe save) while a run waits for the
// old one's lock, and holds the new one's: the run's lock on the old file guards nothing any
// more, so it takes the new file's lock and edits the new file only once that is free.
TEST(HooksLocks, WaitThatSeesTheFileReplacedEditsTheNewFileUnderItsLock) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksLocks, 2));
  const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
  home.Write(".bashrc", "# old\n");
  const std::string bashrc = (home / ".bashrc").string();
  const std::string waiting = "Waiting for " + bashrc + ": another program holds its lock\n";

  OutsideLock old_lock(bashrc);
  const auto locked = Clock::now();
  Started run(home.Options({app, kInstall}));
  std::string err;
  auto read_err = [&](double until) {
    while (SecondsSince(locked) < until) {
      run.Stream(
          {1}, [&](int, const char* data, size_t size) { err.append(data, size); }, 100);
    }
  };
  read_err(2);
  ASSERT_EQ(err, waiting) << "the run does not wait for the old file's lock";

  home.Write(".bashrc.new", "# new\n");
  OutsideLock new_lock(home / ".bashrc.new");
  ASSERT_EQ(::rename((home / ".bashrc.new").c_str(), bashrc.c_str()), 0);
  old_lock.Release();
  // The new lock is announced in turn once it has been held past the patience.
  read_err(4);
  EXPECT_FALSE(Ended(run.pid())) << "did not wait for the new file's lock";
  EXPECT_EQ(e2e::ReadFile(bashrc), "# new\n") << "edited while the new file's lock was held";
  EXPECT_EQ(err, waiting + waiting);
  new_lock.Release();

  const RunResult result = run.Finish();
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(e2e::ReadFile(bashrc), "# new\n\n" + BashLine(app) + "\n");
  EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
}

TEST(HooksLocks, OneFileForTwoShellsIsLockedForEachInTurn) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksLocks, 1));
  const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
  home.Write(".bashrc", "# b\n");
  fs::create_symlink(".bashrc", home / ".zshrc");
  ASSERT_EQ(::lchown((home / ".zshrc").c_str(), home.uid(), home.uid()), 0);
  for (const std::string& flag : {kInstall, kUninstall}) {
    SCOPED_TRACE(flag);
    e2e::RunOptions options = home.Options({app, flag});
    options.timeout_seconds = 10;
    const RunResult result = e2e::Run(options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "# b\n\n\n" + kCompinit + "\n" + kAutoload + "\n");
}

}  // namespace
