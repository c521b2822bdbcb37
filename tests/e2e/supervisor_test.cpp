// The supervisor every black-box case runs below: however the case ends, whatever it started is
// ended, and whatever it mounted goes with its mount namespace. Each case here forks a supervisor
// of its own, whose case plays one of the ways a case ends.
#include "supervisor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"
#include "mounts.h"
#include "processes.h"
#include "sys/fd.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

enum class Ending { kPasses, kFails, kCrashes, kHangs };

// Starts a `sleep` in a session of its own and lets the shell that started it end, so that it
// is nobody's child; notes its process ID in `pid_file`. Nothing of GoogleTest here: this runs
// in a process forked off the test.
void LeaveADaemon(const std::string& pid_file) {
  const std::string script =
      "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > '" + pid_file + "'";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t shell = 0;
  if (::posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    ::waitpid(shell, nullptr, 0);
  }
}

// Ends the case as `ending` says: it passes, fails, crashes or never ends.
[[noreturn]] void End(Ending ending) {
  switch (ending) {
    case Ending::kPasses:
      std::_Exit(0);
    case Ending::kFails:
      std::_Exit(1);
    case Ending::kCrashes:
      ::raise(SIGUSR1);
      break;
    case Ending::kHangs:
      for (;;) ::pause();
  }
  std::_Exit(99);
}

// A process as "PID start-time", the start time in clock ticks since boot: a process ID is used
// again soon, the pair not while the machine runs.
std::string Identity(const std::filesystem::path& proc_dir) {
  const std::string stat = ReadFile(proc_dir / "stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return "";
  // After the command come the state and 18 more fields, then the start time.
  std::istringstream fields(stat.substr(end + 1));
  std::string field;
  for (int i = 0; i < 20; ++i) fields >> field;
  return fields ? proc_dir.filename().string() + " " + field : "";
}

template <typename Take>
void ForEachProcessIn(const std::filesystem::path& ns, Take take) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path() / "ns/mnt", unreadable) == ns)
      take(entry.path());
  }
}

// What holds mount namespace `ns` ("mnt:[...]") now: a line naming it, then the identity of each
// process in it. The name alone will not do once the namespace is gone: the kernel gives the next
// new namespace the lowest number free, so a case of another test that runs at the same time may
// soon have a namespace of the same name.
std::string HoldersOf(const std::filesystem::path& ns) {
  std::string holders = ns.string() + "\n";
  ForEachProcessIn(ns, [&](const std::filesystem::path& dir) { holders += Identity(dir) + "\n"; });
  return holders;
}

// How many of `holders` (from HoldersOf) still hold their namespace.
int StillHolding(const std::string& holders) {
  std::istringstream lines(holders);
  std::string ns;
  std::getline(lines, ns);
  int holding = 0;
  ForEachProcessIn(ns, [&](const std::filesystem::path& dir) {
    const std::string now = Identity(dir);
    std::istringstream then(holders);
    for (std::string line; std::getline(then, line);) holding += !now.empty() && line == now;
  });
  return holding;
}

// The case below the supervisor: leaves a daemon, mounts what the machine allows in a mount
// namespace of its own (noting in "ns" the namespace and what holds it), and ends as `ending` says,
// its mounts still there.
[[noreturn]] void PlayCase(Ending ending, const std::string& dir) {
  LeaveADaemon(dir + "/daemon.pid");
  // A namespace of its own, whatever the test process had entered before the fork.
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
    WriteFile(dir + "/covered", "");
    BindMount bind;
    bind.Mount("/dev/null", dir + "/covered");
    FuseMirror fuse;
    if (FuseMirror::Missing().empty()) {
      std::filesystem::create_directory(dir + "/mirrored");
      fuse.Mount(dir + "/mirrored");
    }
    WriteFile(dir + "/ns", HoldersOf(std::filesystem::read_symlink("/proc/self/ns/mnt")));
    End(ending);
  }
  End(ending);
}

TEST(Supervisor, HoweverACaseEndsAllItStartedEndsAndItsMountsGo) {
  const struct Case {
    std::string what;
    Ending ending;
    int deadline;
    std::string said;  // what the supervisor says on standard error, its first line
    int status;        // exit status, or 128 + the signal it ended by
  } cases[] = {
      {"it passes", Ending::kPasses, 0, "app-e2e: ending what the case left running:\n", 0},
      {"it fails", Ending::kFails, 0, "app-e2e: ending what the case left running:\n", 1},
      {"it crashes", Ending::kCrashes, 0, "app-e2e: ending what the case left running:\n",
       128 + SIGUSR1},
      {"it runs past its deadline", Ending::kHangs, 1,
       "app-e2e: the case ran past its deadline of 1 s (APP_CASE_DEADLINE); ending it and all it "
       "started:\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    sys::Fd err_read(err[0]), err_write(err[1]);
    const auto start = Clock::now();
    const pid_t supervisor = ::fork();
    ASSERT_GE(supervisor, 0);
    if (supervisor == 0) {
      ::dup2(err_write.get(), 2);
      int status = 0;
      if (SuperviseCase(c.deadline, &status)) PlayCase(c.ending, dir.path().string());
      std::_Exit(status);
    }
    err_write.reset();
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(err_read.get(), buffer, sizeof buffer)) > 0;) {
      said.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(supervisor, &status, 0), supervisor);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    EXPECT_EQ(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), c.status);
    EXPECT_TRUE(said.starts_with(c.said)) << said;
    EXPECT_NE(said.find(": sleep 300\n"), std::string::npos) << said;
    EXPECT_LT(seconds, c.deadline + 5);
    const pid_t daemon = PidIn((dir / "daemon.pid").string());
    ASSERT_NE(daemon, 0);
    EXPECT_TRUE(ProcessGone(daemon)) << "the daemon the case left runs on";
    const std::string holders = ReadFile(dir / "ns");
    if (holders.empty()) {
      // Mounts need root and a mount namespace.
      EXPECT_FALSE(::geteuid() == 0 && FacilitiesRequired()) << "the case could not mount";
    } else {
      EXPECT_EQ(StillHolding(holders), 0)
          << "the case's mount namespace, and what is mounted in it, outlived the case:\n"
          << holders;
    }
    if (ProcessGone(daemon)) continue;
    ::kill(daemon, SIGKILL);
  }
}

}  // namespace
}  // namespace e2e
