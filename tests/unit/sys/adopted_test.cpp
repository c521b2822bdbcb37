#include "sys/adopted.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

extern char** environ;

namespace sys {
namespace {

// Starts `argv` as a child of this process with the environment `env`, in a session of its own
// when `own_session`; -1 when it cannot be started.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, bool own_session = false,
            const std::string& dir = ".") {
  std::vector<char*> args, envp;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const char* path = std::getenv("PATH");
  env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Every signal at its default and none blocked, whatever this test runner was started with.
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                              (own_session ? POSIX_SPAWN_SETSID : 0)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error == 0 ? pid : -1;
}

// The state letter of process `pid`, "" once it is gone.
std::string StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? "" : stat.substr(end + 2, 1);
}

std::string CommandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Running(pid_t pid) {
  const std::string state = StateOf(pid);
  return !state.empty() && state != "Z";
}

// True once `done` holds, checking every 10 ms for at most 10 seconds.
template <typename Done>
bool Within10Seconds(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The wait status of child `pid` once it has ended within 10 seconds; -1 otherwise.
int EndOf(pid_t pid) {
  int status = -1;
  Within10Seconds([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  return status;
}

// Ends and reaps child `pid`.
void End(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

pid_t PidIn(const std::filesystem::path& path) {
  std::ifstream in(path);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(SignalLeftBehind, ReachesTheChildrenThatCarryTheMarkInTheSession) {
  const LineMark mark = LineMark::Next();
  const std::vector<std::string> sleep = {"sleep", "30"};
  struct Case {
    std::string what;
    std::vector<std::string> env;
    bool own_session;
    bool reached;
  } cases[] = {
      {"the line's", {"A=1", mark.entry()}, false, true},
      {"another line's", {LineMark::Next().entry()}, false, false},
      {"a mark alike", {mark.entry() + "0"}, false, false},
      {"no mark", {"A=1"}, false, false},
      {"a daemon of its own session", {mark.entry()}, true, false},
  };
  std::vector<pid_t> pids;
  for (const Case& c : cases) pids.push_back(Spawn(sleep, c.env, c.own_session));
  // The line's own child, which its owner signals.
  const pid_t own = Spawn(sleep, {mark.entry()});
  for (pid_t pid : pids) ASSERT_TRUE(Within10Seconds([&] { return StateOf(pid) == "S"; }));

  EXPECT_TRUE(SignalLeftBehind(own, mark, SIGTERM));
  for (size_t i = 0; i < pids.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    if (cases[i].reached) {
      const int status = EndOf(pids[i]);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    } else {
      EXPECT_EQ(::waitpid(pids[i], nullptr, WNOHANG), 0) << "stopped";
      End(pids[i]);
    }
  }
  EXPECT_EQ(::waitpid(own, nullptr, WNOHANG), 0) << "the line's own child was stopped";
  End(own);
}

TEST(SignalLine, ReachesEveryProcessOfTheLineInTheSessionOnce) {
  // The line's own child is a shell that runs a counting shell in front, after leaving a daemon
  // of its own session and a process that exec'd with an environment of its own. The counter
  // answers each SIGUSR1 it gets by a line in "count" and waits a moment for a second one; the
  // line's shell would end by one.
  ScratchDir dir;
  const LineMark mark = LineMark::Next();
  const std::string line =
      "setsid sleep 30 & echo $! > daemon.pid\n"
      "env -i sleep 30 & echo $! > fresh.pid\n"
      "bash -c 'trap \"echo x >> count\" USR1; echo $$ > c && mv c counter.pid\n"
      "  sleep 30 & s=$!; until [ -s count ]; do wait $s; done\n"
      "  sleep 0.3 & wait $!; kill $s 2>/dev/null; exit 0'\n"
      "exit 7\n";
  const pid_t own = Spawn({"bash", "-c", line}, {mark.entry()}, false, dir.path());
  ASSERT_GT(own, 0);
  pid_t counter = 0, daemon = 0, fresh = 0;
  ASSERT_TRUE(Within10Seconds([&] {
    counter = PidIn(dir / "counter.pid");
    daemon = PidIn(dir / "daemon.pid");
    fresh = PidIn(dir / "fresh.pid");
    // Until then either could still be the line's shell's copy, with the mark in the session.
    return counter != 0 && daemon != 0 && fresh != 0 && ::getsid(daemon) == daemon &&
           CommandOf(fresh) == "sleep\n";
  }));
  // Another line's process, this one's child too.
  const pid_t other = Spawn({"sleep", "30"}, {LineMark::Next().entry()});

  ASSERT_TRUE(SignalLine(own, mark, SIGUSR1));
  const int status = EndOf(own);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "the line's own shell: " << status;
  std::ifstream count(dir / "count");
  std::stringstream counted;
  counted << count.rdbuf();
  EXPECT_EQ(counted.str(), "x\n");
  EXPECT_TRUE(Running(daemon)) << "the daemon of its own session was reached";
  EXPECT_TRUE(Running(fresh)) << "the process without the mark was reached";
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "another line's process was reached";
  for (pid_t pid : {daemon, fresh}) {
    ::kill(pid, SIGKILL);
    // Adopted when this process runs lines of its own in the same test run.
    ::waitpid(pid, nullptr, WNOHANG);
  }
  End(other);
}

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kAuditArch = 0;
#endif

// Makes pidfd_open fail with ENOSYS in this process from now on, as on a kernel before 5.3.
bool DenyPidfds() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(SignalLine, WithoutPidfdsSendsNothing) {
  if (kAuditArch == 0) GTEST_SKIP() << "no seccomp filter written for this architecture";
  // In a process of its own, which the filter stays with: a line's process that is this one's
  // child, whose process ID could be trusted, still gets nothing, and the caller learns so.
  const pid_t tester = ::fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    const LineMark mark = LineMark::Next();
    const pid_t line = Spawn({"sleep", "30"}, {mark.entry()});
    if (line < 0 || !DenyPidfds()) ::_exit(2);
    const bool sent = SignalLine(-1, mark, SIGTERM);
    const bool untouched = ::waitpid(line, nullptr, WNOHANG) == 0;
    ::kill(line, SIGKILL);
    ::waitpid(line, nullptr, 0);
    ::_exit(sent ? 3 : untouched ? 0 : 4);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // 2: no filter to be had, 3: SignalLine said it reached the line, 4: it sent the signal.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace sys
