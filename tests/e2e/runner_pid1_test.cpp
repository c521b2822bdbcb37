// The tool as process 1 of a PID namespace, as a container started without an init runs it
// (`docker run -it image app install`): the kernel drops every signal that the namespace's init
// leaves at its default, so Ctrl-C and a container's stop would do nothing. Wherever a signal
// would end the tool elsewhere, here it exits with 128 + the signal's number instead, which the
// container's runner, or a script looping over deploys, sees. The namespace is made by
// `unshare -p -f --mount-proc`, as root, and with `-U -r` as an ordinary user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "mounts.h"
#include "processes.h"
#include "scene.h"
#include "stranger.h"
#include "texts.h"
#include "uids.h"

namespace e2e {
namespace {

const std::string kFirstQuestion = kNamespaceQ;

// Who makes the namespace.
enum class Who {
  kRoot,  // root, with unshare -p
  kUser,  // an ordinary user, with unshare -U -r -p
};

std::string NameOf(Who who) { return who == Who::kRoot ? "root" : "an ordinary user"; }

// The unshare command that starts what follows it as process 1 of a new PID namespace, with a
// /proc of its own.
std::string Unshare(Who who) {
  return who == Who::kRoot ? "unshare -p -f --mount-proc" : "unshare -U -r -p -f --mount-proc";
}

// The words that run a command as the ordinary user: none when the test is not root itself.
std::vector<std::string> AsUser(Who who) {
  if (who == Who::kRoot || ::geteuid() != 0) return {};
  const std::string id = std::to_string(TestUid(UidBand::kRunnerPid1, 0));
  return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

bool CanUnshare(Who who) {
  RunOptions options;
  options.argv = AsUser(who);
  options.argv.insert(options.argv.end(), {"bash", "-c", Unshare(who) + " true"});
  options.timeout_seconds = 20;
  return e2e::Run(options).status == 0;
}

// What keeps this machine from making the namespace the way `who` does, or "".
std::string Missing(Who who) {
  if (who == Who::kRoot) {
    return ::geteuid() == 0 && CanUnshare(who)
               ? ""
               : "needs root, and unshare for PID and mount namespaces";
  }
  if (::geteuid() == 0 && !StrangerHome::Available()) return "needs setpriv to become a user";
  return CanUnshare(who) ? ""
                         : "an ordinary user may not make a user namespace here (unshare -U -r "
                           "-p -f --mount-proc fails), as many machines choose";
}

// The ways this machine lets a test make the namespace; each way left out says why. Root's may
// be missing only where the facilities are not required; many machines refuse user namespaces
// to ordinary users on purpose, so that one is only ever left out.
std::vector<Who> Ways() {
  std::vector<Who> ways;
  for (const Who who : {Who::kRoot, Who::kUser}) {
    const std::string missing = Missing(who);
    if (missing.empty()) {
      ways.push_back(who);
    } else if (who == Who::kRoot && FacilitiesRequired()) {
      ADD_FAILURE() << missing << " (APP_REQUIRE_FACILITIES is set)";
    } else {
      std::printf("left out, the namespace made by %s: %s\n", NameOf(who).c_str(), missing.c_str());
    }
  }
  return ways;
}

// The scene of scene.h laid out where whoever makes the namespace can reach it, in the home of a
// user of the test's own for an ordinary user: the answers, a `helm` that records each release it
// is run for and plays etcd as `etcd_waits` says, and the tool.
class Pid1Scene {
 public:
  Pid1Scene(Who who, const std::string& etcd_waits) : who_(who) {
    if (!AsUser(who).empty()) {
      stranger_.emplace(TestUid(UidBand::kRunnerPid1, 0));
      base_ = stranger_->home();
      app_ = stranger_->CopyApp("tool/app").string();
    } else {
      dir_.emplace();
      base_ = dir_->path();
      app_ = AppBin();
    }
    Write("bin/helm", "#!/bin/bash\n" + kRecordsTheCall + kOnlyEtcdWaits + etcd_waits, 0755);
    Write("answers", kEtcdThenMain, 0644);
    options_.cwd = base_.string();
    options_.path_prefix = (base_ / "bin").string();
    options_.timeout_seconds = 15;
  }

  // Options that run `script` in bash, as whoever makes the namespace, with "$0" the tool and
  // "$UNSHARE" the words that start it as process 1.
  RunOptions Options(const std::string& script) const {
    RunOptions options = options_;
    options.argv = AsUser(who_);
    options.argv.insert(options.argv.end(), {"bash", "-c", script, app_});
    options.set_env["UNSHARE"] = Unshare(who_);
    return options;
  }

  std::string Calls() const { return ReadFile(base_ / "calls"); }

  const std::filesystem::path& base() const { return base_; }

 private:
  void Write(const std::string& relative, const std::string& content, int mode) {
    if (stranger_) {
      stranger_->Write(relative, content, mode);
    } else {
      WriteFile(base_ / relative, content, mode);
    }
  }

  Who who_;
  std::optional<TempDir> dir_;
  std::optional<StrangerHome> stranger_;
  std::filesystem::path base_;
  std::string app_;
  RunOptions options_;
};

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...", where comm may hold blanks and parentheses.
    const std::string stat = ReadFile(entry.path() / "stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 1));
    char state = 0;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// The tool, as this test's PID namespace numbers it: the process below `top` that is process 1
// of a namespace of its own (unshare's child, which becomes the tool). 0 when there is none.
pid_t ToolBelow(pid_t top) {
  std::vector<pid_t> todo = {top};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t ids = status.find("\nNSpid:");
    if (ids != std::string::npos && status.find("\t1\n", ids) == status.find('\n', ids + 1) - 2) {
      return pid;
    }
    for (pid_t child : ChildrenOf(pid)) todo.push_back(child);
  }
  return 0;
}

// How a signal reaches the tool: typed on its terminal (Ctrl-C), which sends it to the whole
// foreground process group, or sent to the tool alone from outside its namespace, as a
// container's stop (docker stop, docker kill -s) sends it. Ctrl-\ is not typed: unshare, the
// tool's parent here, would die of it itself, and its status would say nothing of the tool's.
struct Sent {
  int signal;
  bool typed;
};

std::string Describe(const Sent& sent) {
  return std::string(sent.typed ? "typed " : "sent ") + sigabbrev_np(sent.signal);
}

void Send(const Sent& sent, const Terminal& terminal, pid_t tool) {
  if (sent.typed) {
    EXPECT_TRUE(terminal.TypeCtrlC());
  } else {
    ::kill(tool, sent.signal);
  }
}

// Waits for the run to end, the tool within 5 seconds; a tool that outlives the signal, as a
// namespace's init that leaves it at its default does, is killed with the whole run.
RunResult EndOf(Started& app, pid_t tool) {
  if (!Within(5, [&] { return !Running(tool); })) {
    ADD_FAILURE() << "the tool outlived the signal";
    ::kill(-app.pid(), SIGKILL);
  }
  return app.Finish();
}

TEST(RunnerPid1, ASignalAtAQuestionEndsTheTool) {
  // The tool waits for the first answer on its terminal. Elsewhere the signal would end it by
  // its default action; here nothing of the run goes on, and no answer is taken for given.
  const Sent cases[] = {
      {SIGINT, true},
      {SIGTERM, false},
      {SIGHUP, false},
      {SIGQUIT, false},
  };
  const std::vector<Who> ways = Ways();
  if (ways.empty()) GTEST_SKIP() << "no way to make a PID namespace here";
  for (const Who who : ways) {
    SCOPED_TRACE(NameOf(who));
    for (const Sent& sent : cases) {
      SCOPED_TRACE(Describe(sent));
      Pid1Scene scene(who, "exit 0\n");
      const Terminal terminal;
      RunOptions options = scene.Options("exec $UNSHARE \"$0\" install");
      options.terminal = terminal.path();
      Started app(options);
      ASSERT_TRUE(app.WaitForOutput(kFirstQuestion, 10000)) << app.out();
      pid_t tool = 0;
      ASSERT_TRUE(Within(10, [&] { return (tool = ToolBelow(app.pid())) != 0; }));
      const auto start = std::chrono::steady_clock::now();
      Send(sent, terminal, tool);
      const RunResult r = EndOf(app, tool);

      EXPECT_EQ(r.status, 128 + sent.signal) << r.out;
      EXPECT_EQ(r.out, kFirstQuestion);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(scene.Calls(), "");
      EXPECT_LT(SecondsSince(start), 5);
      EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
    }
  }
}

TEST(RunnerPid1, ASignalDuringAHelmLineEndsTheRun) {
  // A script deploys twice, stopping at the first deploy that does not end with 1, and passing
  // its status on. The signal comes while etcd's Helm runs, which, as Helm does, cancels its
  // release and exits 1 on an interrupt or a stop. An interrupt ends the run after the line and
  // the tool exits with 128 + its number, where elsewhere it would end by it; a stop fails the
  // run with 255, as elsewhere.
  const struct Case {
    Sent sent;
    int status;
  } cases[] = {
      {{SIGINT, true}, 128 + SIGINT},
      {{SIGINT, false}, 128 + SIGINT},
      {{SIGQUIT, false}, 128 + SIGQUIT},
      {{SIGTERM, false}, 255},
      {{SIGHUP, false}, 255},
  };
  // It waits in the `wait` builtin, which a trapped signal cuts short.
  const std::string helm =
      "trap 'kill $holder; echo \"Release etcd has been cancelled\"; exit 1' INT QUIT TERM HUP\n"
      "sleep 60 >/dev/null 2>&1 & holder=$!\n"
      "echo 'helm etcd started'\n"
      "while :; do wait $holder; done\n";
  const std::vector<Who> ways = Ways();
  if (ways.empty()) GTEST_SKIP() << "no way to make a PID namespace here";
  for (const Who who : ways) {
    SCOPED_TRACE(NameOf(who));
    for (const Case& c : cases) {
      SCOPED_TRACE(Describe(c.sent));
      Pid1Scene scene(who, helm);
      const Terminal terminal;
      RunOptions options = scene.Options(
          "for i in 1 2; do\n"
          "  $UNSHARE \"$0\" install < answers\n"
          "  status=$?\n"
          "  [ $status = 1 ] || exit $status\n"
          "done\n");
      options.terminal = terminal.path();
      Started app(options);
      ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
      pid_t tool = 0;
      ASSERT_TRUE(Within(10, [&] { return (tool = ToolBelow(app.pid())) != 0; }));
      const auto start = std::chrono::steady_clock::now();
      Send(c.sent, terminal, tool);
      const RunResult r = EndOf(app, tool);

      EXPECT_EQ(r.status, c.status) << r.out;
      EXPECT_TRUE(r.out.ends_with("helm etcd started\nRelease etcd has been cancelled\n")) << r.out;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(scene.Calls(), "etcd\n");
      EXPECT_LT(SecondsSince(start), 5);
      EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
    }
  }
}

TEST(RunnerPid1, ASignalBetweenTwoLinesEndsTheRun) {
  // etcd's line has ended and the tool is about to announce the main chart's, but its console, a
  // socket, is full, so it waits there. An interrupt, which elsewhere would end the tool there,
  // ends it with 128 + its number; a stop, held from the first line to the last, fails the run
  // before the next line, with 255.
  const struct Case {
    int signal;
    int status;
  } cases[] = {
      {SIGINT, 128 + SIGINT},
      {SIGQUIT, 128 + SIGQUIT},
      {SIGTERM, 255},
      {SIGHUP, 255},
  };
  const std::vector<Who> ways = Ways();
  if (ways.empty()) GTEST_SKIP() << "no way to make a PID namespace here";
  for (const Who who : ways) {
    SCOPED_TRACE(NameOf(who));
    for (const Case& c : cases) {
      SCOPED_TRACE(sigabbrev_np(c.signal));
      Pid1Scene scene(who, "echo 'helm etcd started'\nwhile [ ! -e go ]; do sleep 0.01; done\n");
      int ends[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      const sys::Fd tool_end(ends[0]), reader(ends[1]);
      // Inherited by the tool, which takes it as its standard output.
      ::fcntl(tool_end.get(), F_SETFD, 0);
      const std::string fd = std::to_string(tool_end.get());
      Started app(
          scene.Options("exec $UNSHARE \"$0\" install < answers >&" + fd + " " + fd + ">&-"));
      std::string console;
      const auto drain = [&] {
        char buffer[65536];
        for (ssize_t got; (got = ::recv(reader.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
          console.append(buffer, static_cast<size_t>(got));
        }
      };
      ASSERT_TRUE(Within(10, [&] {
        drain();
        return console.find("helm etcd started\n") != std::string::npos;
      })) << console;
      pid_t tool = 0;
      ASSERT_TRUE(Within(10, [&] { return (tool = ToolBelow(app.pid())) != 0; }));
      // Filler from the tool's end until the socket takes no more, so that the tool's next write
      // waits.
      const std::string filler(65536, '#');
      for (size_t size : {filler.size(), size_t{1}}) {
        while (::send(tool_end.get(), filler.data(), size, MSG_DONTWAIT) > 0) {
        }
      }
      WriteFile(scene.base() / "go", "");
      // etcd's Helm has ended once the tool has collected it.
      ASSERT_TRUE(Within(10, [&] { return ChildrenOf(tool).empty(); }));
      ::kill(tool, c.signal);
      const auto start = std::chrono::steady_clock::now();
      // Whatever the tool writes from now on is taken, so that nothing but the signal decides
      // where the run ends.
      std::atomic<bool> done = false;
      std::thread drainer([&] {
        while (!done) {
          pollfd ready = {reader.get(), POLLIN, 0};
          ::poll(&ready, 1, 10);
          drain();
        }
      });
      const RunResult r = app.Finish();
      done = true;
      drainer.join();
      drain();
      std::erase(console, '#');

      EXPECT_EQ(r.status, c.status) << console;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(console.find("helm vek"), std::string::npos) << console;
      EXPECT_EQ(scene.Calls(), "etcd\n");
      EXPECT_LT(SecondsSince(start), 5);
      EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
    }
  }
}

TEST(RunnerPid1, ASignalIgnoredOnEntryStaysIgnored) {
  // A parent that ignores the hang-up and the interrupt (a session's hang-up waited out, a
  // command started in the background) keeps them ignored for the tool as process 1 too: they
  // change nothing at a question, while a stop still ends the tool.
  const std::vector<Who> ways = Ways();
  if (ways.empty()) GTEST_SKIP() << "no way to make a PID namespace here";
  for (const Who who : ways) {
    SCOPED_TRACE(NameOf(who));
    Pid1Scene scene(who, "exit 0\n");
    const Terminal terminal;
    RunOptions options = scene.Options("trap '' HUP INT; exec $UNSHARE \"$0\" install");
    options.terminal = terminal.path();
    Started app(options);
    ASSERT_TRUE(app.WaitForOutput(kFirstQuestion, 10000)) << app.out();
    pid_t tool = 0;
    ASSERT_TRUE(Within(10, [&] { return (tool = ToolBelow(app.pid())) != 0; }));
    ::kill(tool, SIGHUP);
    EXPECT_TRUE(terminal.TypeCtrlC());
    ::kill(tool, SIGINT);
    // Time for a signal that were handled to end the tool.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Running(tool)) << StateOf(tool);
    ::kill(tool, SIGTERM);
    const RunResult r = EndOf(app, tool);

    EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
    EXPECT_EQ(r.out, kFirstQuestion);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(scene.Calls(), "");
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

TEST(RunnerPid1, ASignalWhileAHookInstallWaitsForALockEndsTheTool) {
  // Another program holds the lock of the start-up file, so the install waits for it, saying so;
  // the operator gives up. Nothing is held back while the install waits: the signal ends the
  // tool there, where elsewhere it would end it by its default action, and the file is left as
  // it was. The hooks go into the home of the user the tool runs as, so the tool runs as a user
  // of the test's own, in a namespace that root makes.
  const std::string missing = Missing(Who::kRoot);
  SKIP_OR_FAIL_WITHOUT(missing.empty() && !StrangerHome::Available() ? "needs setpriv" : missing);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    const StrangerHome home(TestUid(UidBand::kRunnerPid1, 1));
    const std::string app = home.CopyApp("bin/app").string();
    home.Write(".bashrc", "# b\n");
    const sys::Fd locked(::open((home / ".bashrc").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(locked.get(), LOCK_EX), 0) << std::strerror(errno);
    RunOptions options = home.Options({app, "-autocomplete-install"});
    options.argv.insert(options.argv.begin(), {"unshare", "-p", "-f", "--mount-proc"});
    options.timeout_seconds = 15;
    Started run(options);
    const std::string waiting =
        "Waiting for " + (home / ".bashrc").string() + ": another program holds its lock\n";
    std::string err;
    const auto began = std::chrono::steady_clock::now();
    while (err.find('\n') == std::string::npos && SecondsSince(began) < 10) {
      run.Stream(
          {1}, [&](int, const char* data, size_t size) { err.append(data, size); }, 100);
    }
    ASSERT_EQ(err, waiting);
    pid_t tool = 0;
    ASSERT_TRUE(Within(10, [&] { return (tool = ToolBelow(run.pid())) != 0; }));
    ::kill(tool, signal);
    const RunResult r = EndOf(run, tool);

    EXPECT_EQ(r.status, 128 + signal);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(home / ".bashrc"), "# b\n");
  }
}

}  // namespace
}  // namespace e2e
