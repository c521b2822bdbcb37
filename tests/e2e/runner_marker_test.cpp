// Whom a stop (SIGTERM, SIGHUP) and an interrupt (SIGINT, SIGQUIT) sent to the tool reach of a
// Helm line, told by the mark that the line's processes carry in their environment: a stop reaches
// what the current line left, and spares what an earlier line left even when the tool adopted it
// only while the later line ran; an interrupt sent to the tool alone reaches every process of the
// line once, the real Helm behind a wrapper that does not exec too, as Ctrl-C reaches the whole
// foreground group. The cases run as root, who may read every process's environment, and the
// chief ones as an ordinary user too, who may read only its own. `helm` here is a script that
// plays the part.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "harness.h"
#include "processes.h"
#include "stranger.h"
#include "texts.h"
#include "uids.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The parent of process `pid`, 0 once it is gone.
pid_t ParentOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 1));
  char state = 0;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

// Where a deploy runs: a scratch directory of root's, or the home of an ordinary user, with the
// answers in "answers" and the scripts the test writes in "bin", first on PATH.
class Stage {
 public:
  explicit Stage(bool ordinary_user) {
    if (ordinary_user) {
      user_.emplace(TestUid(UidBand::kRunnerMarker));
    } else {
      root_.emplace();
    }
    Write("answers", kEtcdThenMain);
  }
  std::filesystem::path dir() const { return user_ ? user_->home() : root_->path(); }
  void Write(const std::string& name, const std::string& content, int mode = 0644) const {
    if (user_) {
      user_->Write(name, content, mode);
    } else {
      WriteFile(dir() / name, content, mode);
    }
  }
  // Runs `app install < answers` by way of `bash -c`, which execs it.
  RunOptions Options() const {
    const std::string script = "exec \"$0\" install < answers";
    RunOptions options;
    if (user_) {
      // A copy of its own: the build tree may lie where the user cannot reach (/root).
      options = user_->Options({"bash", "-c", script, user_->CopyApp("bin/app").string()});
    } else {
      options.argv = {"bash", "-c", script, AppBin()};
    }
    options.cwd = dir().string();
    options.path_prefix = (dir() / "bin").string();
    options.timeout_seconds = 40;
    return options;
  }
  pid_t Pid(const std::string& name) const { return PidIn((dir() / name).string()); }
  // Waits for the process ID in `name`; 0 after 10 seconds.
  pid_t AwaitPid(const std::string& name) const {
    pid_t pid = 0;
    Within(10, [&] { return (pid = Pid(name)) != 0; });
    return pid;
  }

 private:
  std::optional<TempDir> root_;
  std::optional<StrangerHome> user_;
};

struct Runner {
  std::string what;
  bool ordinary_user;
};

TEST(RunnerMarker, AStopSparesWhatAnEarlierLineLeftThoughAdoptedOnlyDuringTheLaterLine) {
  // etcd's Helm leaves, on purpose and away from the output, a subshell that starts an agent only
  // once the main chart's line runs, and ends then: the tool adopts the agent during that line.
  // The main chart's Helm leaves a process that holds the output, and one that exec'd with an
  // environment of its own. A stop during the main chart's line ends its Helm and the holder;
  // the agent, and what lost the line's mark, run on.
  const std::string helm =
      "#!/bin/bash\n"
      "echo \"$2\" >> calls\n"
      "if [ \"$2\" = etcd ]; then\n"
      "  ( until [ -e go ]; do sleep 0.01; done\n"
      "    bash -c 'echo $$ > a && mv a agent.pid; exec sleep 300' & ) >/dev/null 2>&1 &\n"
      "  exit 0\n"
      "fi\n"
      "echo $$ > helm.pid\n"
      "sleep 300 & echo $! > h && mv h holder.pid\n"
      "env -i sleep 301 >/dev/null 2>&1 & echo $! > f && mv f fresh.pid\n"
      "echo 'helm vek started'\n"
      "exec sleep 60\n";
  const Runner runners[] = {{"as root", false}, {"as an ordinary user", true}};
  for (const Runner& runner : runners) {
    SCOPED_TRACE(runner.what);
    if (runner.ordinary_user && !StrangerHome::Available()) {
      GTEST_SKIP() << "needs root and setpriv for an ordinary user";
    }
    const Stage stage(runner.ordinary_user);
    stage.Write("bin/helm", helm, 0755);
    Started app(stage.Options());
    ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out();
    stage.Write("go", "");
    const pid_t agent = stage.AwaitPid("agent.pid");
    ASSERT_NE(agent, 0);
    // Its subshell has ended, and the tool took it over.
    ASSERT_TRUE(Within(10, [&] { return ParentOf(agent) == app.pid(); })) << ParentOf(agent);
    const pid_t helm_pid = stage.Pid("helm.pid");
    const pid_t holder = stage.AwaitPid("holder.pid");
    const pid_t fresh = stage.AwaitPid("fresh.pid");
    ASSERT_NE(holder, 0);
    ASSERT_NE(fresh, 0);
    const auto stopped = Clock::now();
    ::kill(app.pid(), SIGTERM);
    const RunResult r = app.Finish();

    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_LT(SecondsSince(stopped), 5);
    EXPECT_EQ(ReadFile(stage.dir() / "calls"), "etcd\nvek\n");
    EXPECT_TRUE(Within(5, [&] { return !Running(helm_pid); }));
    EXPECT_TRUE(Within(5, [&] { return !Running(holder); })) << "what the line left ran on";
    EXPECT_TRUE(Running(agent)) << "what the first line left was stopped";
    EXPECT_TRUE(Running(fresh)) << "a process without the line's mark was stopped";
    ::kill(agent, SIGKILL);
    ::kill(fresh, SIGKILL);
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

TEST(RunnerMarker, AnInterruptReachesTheRealHelmBehindAWrapperOnce) {
  // `helm` is a wrapper that runs the real Helm without exec. Sent to the tool alone, an interrupt
  // reaches the wrapper, whose shell waits for its command and drops it, and the real Helm, which
  // cancels the release at once. From the terminal it reaches them all from there, and the tool
  // passes it on to no one. Either way the real Helm counts it once.
  const std::string wrapper =
      "#!/bin/bash\n"
      "ulimit -c 0\n"
      "echo \"$2\" >> calls\n"
      "echo $$ > \"$2.pid\"\n"
      "[ \"$2\" = etcd ] || { echo \"helm $2 done\"; exit 0; }\n"
      "real-helm \"$@\"\n";
  // Its release would take 8 seconds. It waits in the `wait` builtin, which a trapped signal cuts
  // short, a tenth of a second at a time: a signal that comes just before a `wait` begins has its
  // trap run first, and that `wait` then lasts its whole time.
  const std::string real =
      "#!/bin/bash\n"
      "ulimit -c 0\n"
      "trap 'echo got >> got' INT QUIT\n"
      "echo $PPID > real.ppid\n"
      "sleep 8 >/dev/null 2>&1 & holder=$!\n"
      "echo 'helm etcd started'\n"
      "until [ -s got ] || ! kill -0 $holder 2>/dev/null; do\n"
      "  sleep 0.1 >/dev/null 2>&1 & wait $!\n"
      "done\n"
      // Time for a second signal, which must not come.
      "sleep 0.5 >/dev/null 2>&1 & wait $!\n"
      "kill $holder 2>/dev/null\n"
      "[ -s got ] || { echo 'helm etcd ran to its end'; exit 0; }\n"
      "echo 'Release \"etcd\" has been cancelled'\n"
      "exit 1\n";
  struct Case {
    std::string what;
    int signal;
    bool from_terminal;
    bool ordinary_user;
  } cases[] = {
      {"SIGINT to the tool", SIGINT, false, false},
      {"SIGQUIT to the tool", SIGQUIT, false, false},
      {"Ctrl-C on the terminal", SIGINT, true, false},
      // Last: where there is no such user, the rest is skipped.
      {"SIGINT to the tool, as an ordinary user", SIGINT, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ordinary_user && !StrangerHome::Available()) {
      GTEST_SKIP() << "needs root and setpriv for an ordinary user";
    }
    const Stage stage(c.ordinary_user);
    stage.Write("bin/helm", wrapper, 0755);
    stage.Write("bin/real-helm", real, 0755);
    RunOptions options = stage.Options();
    int controller = -1, terminal = -1;
    if (c.from_terminal) {
      ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
      options.terminal = ::ttyname(terminal);
    }
    const sys::Fd controller_end(controller), terminal_end(terminal);
    Started app(options);
    ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
    // The wrapper did not exec: the real Helm is its child, not the tool's.
    ASSERT_EQ(PidIn((stage.dir() / "real.ppid").string()), stage.Pid("etcd.pid"));
    const auto interrupted = Clock::now();
    if (c.from_terminal) {
      ASSERT_EQ(::write(controller, "\x03", 1), 1);
    } else {
      ::kill(app.pid(), c.signal);
    }
    EXPECT_TRUE(Within(1, [&] { return !ReadFile(stage.dir() / "got").empty(); }))
        << "the real Helm had no interrupt within a second";
    const RunResult r = app.Finish();

    EXPECT_EQ(r.status, 128 + c.signal) << r.out;
    EXPECT_LT(SecondsSince(interrupted), 5);
    EXPECT_EQ(ReadFile(stage.dir() / "got"), "got\n");
    EXPECT_TRUE(r.out.ends_with("Release \"etcd\" has been cancelled\n")) << r.out;
    EXPECT_EQ(ReadFile(stage.dir() / "calls"), "etcd\n");
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

}  // namespace
}  // namespace e2e
