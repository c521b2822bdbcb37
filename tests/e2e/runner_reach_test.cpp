// What a stop (SIGTERM, SIGHUP) during a Helm line reaches, and that it ends the run: only what
// the current line left behind in the tool's session, nothing when /proc is not the tool's own,
// and the run ends even when nobody reads its output. Adopted orphans are reaped as they end.
// `helm` here is a script that plays the part.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "processes.h"
#include "scene.h"
#include "stranger.h"
#include "texts.h"
#include "uids.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kLeftUnreached =
    "app: /proc does not show this process as itself, so the stop reached only the line's own "
    "shell, not what it left running\n";

// A scene whose `helm` records each release in "calls" and its process ID in "<release>.pid",
// then runs `body`.
Scene Recording(const std::string& body, const std::string& answers) {
  return Scene(kRecordsTheCall + kNotesItsPid + body, answers);
}

// True when this machine lets a test make PID and mount namespaces.
bool NamespacesAvailable() {
  if (::geteuid() != 0 || !Installed("unshare")) return false;
  RunOptions options;
  options.argv = {"unshare", "-p", "-f", "-m", "true"};
  options.timeout_seconds = 20;
  return e2e::Run(options).status == 0;
}

TEST(RunnerReach, AStopTrustsProcOnlyWhereItShowsTheTool) {
  if (!NamespacesAvailable())
    GTEST_SKIP() << "needs root, and unshare for PID and mount namespaces";
  // Helm leaves a background process holding its output and asks the tool to stop; Helm's shell
  // ends by the stop, and the stop is due to what it left.
  const std::string helm =
      "[ \"$2\" = etcd ] || { echo \"helm $2 done\"; exit 0; }\n"
      "sleep 300 & echo $! > holder.pid\n"
      "echo 'helm etcd started'\n"
      "kill -TERM $PPID\n"
      "wait\n";
  {
    SCOPED_TRACE("a PID namespace that kept its parent's /proc");
    // The tool is process 2 of its namespace, and six processes of the same user run beside it
    // there as 3 to 8. /proc is the outer namespace's, where process 2 has six children too, 3
    // to 8 there: a stop that trusted /proc would send the signal to the numbers 3 to 8, which
    // in the tool's namespace name the six beside it.
    Scene scene = Recording(helm, kEtcdThenMain);
    ::mkfifo((scene.dir / "in").c_str(), 0600);
    scene.options.argv = {
        "unshare", "-p", "-f", "--mount-proc", "bash", "-c",
        // Only builtins until the six are there, so that no other process takes their numbers.
        "( for i in 1 2 3 4 5 6; do sleep 300 & done; echo > ready; wait ) &\n"
        "while [ ! -s ready ]; do :; done\n"
        "exec unshare -p -f bash -c '\n"
        // The tool waits for its answers until the six beside it have been started.
        "  \"$0\" install < in & tool=$!\n"
        "  for i in 1 2 3 4 5 6; do sleep 300 & echo $! >> beside; done\n"
        "  cat answers > in\n"
        "  wait $tool; echo \"tool exit $?\"\n"
        "  alive=0\n"
        "  for p in $(cat beside); do kill -0 $p 2>/dev/null && alive=$((alive + 1)); done\n"
        "  echo \"beside the tool, still running: $alive\"' \"$0\"\n",
        AppBin()};
    const RunResult r = e2e::Run(scene.options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        r.out.ends_with("helm etcd started\ntool exit 255\nbeside the tool, still running: 6\n"))
        << r.out;
    EXPECT_EQ(r.err, kLeftUnreached);
    EXPECT_EQ(scene.Calls(), "etcd\n");
  }
  // The sanitizers' runtime cannot do without /proc.
  if (!APP_SANITIZED) {
    SCOPED_TRACE("/proc hidden");
    Scene scene = Recording(helm, kEtcdThenMain);
    scene.options.argv = {
        "unshare", "-m", "bash", "-c", "mount -t tmpfs none /proc && exec \"$0\" install < answers",
        AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
    const pid_t holder = scene.AwaitPid("holder.pid");
    const RunResult r = app.Finish();
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_EQ(r.err, kLeftUnreached);
    // The line's own child had the stop; what it left could not be found, and runs on.
    EXPECT_TRUE(ProcessGone(scene.Pid("etcd.pid")));
    EXPECT_TRUE(Running(holder));
    ::kill(holder, SIGKILL);
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

TEST(RunnerReach, AStopLeavesWhatEarlierLinesAndDaemonsLeftRunning) {
  // etcd's line leaves a process running on purpose, its output elsewhere; the main chart's
  // `helm` is a wrapper that starts a daemon of its own session and then the real Helm without
  // exec. A stop ends the real Helm only.
  Scene scene = Recording(
      "if [ \"$2\" = etcd ]; then sleep 300 >/dev/null 2>&1 & echo $! > earlier.pid; exit 0; fi\n"
      "setsid sleep 300 >/dev/null 2>&1 & echo $! > daemon.pid\n"
      "bash -c 'echo $$ > real.pid; exec sleep 300'\n",
      kEtcdThenMain);
  scene.options.argv = {AppBin(), "install"};
  scene.options.input = kEtcdThenMain;
  Started app(scene.options);
  const pid_t real = scene.AwaitPid("real.pid");
  ASSERT_NE(real, 0) << app.out();
  const pid_t earlier = scene.Pid("earlier.pid");
  const pid_t daemon = scene.Pid("daemon.pid");
  ASSERT_TRUE(Within(10, [&] { return ::getsid(daemon) == daemon; }));
  const auto stopped = Clock::now();
  ::kill(app.pid(), SIGTERM);
  const RunResult r = app.Finish();

  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_LT(SecondsSince(stopped), 5);
  EXPECT_TRUE(Within(5, [&] { return !Running(real); }));
  EXPECT_TRUE(Running(earlier)) << "what the first line left running was stopped";
  EXPECT_TRUE(Running(daemon)) << "the daemon of its own session was stopped";
  ::kill(earlier, SIGKILL);
  ::kill(daemon, SIGKILL);
  EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
}

TEST(RunnerReach, ASecondStopDuringTheGracePeriodReachesWhatTheLineLeftAtOnce) {
  // A holder of the output that shrugs off SIGTERM: the hang-up that follows ends it at once,
  // not when the grace period is over.
  Scene scene = Recording(
      "(trap '' TERM; echo $BASHPID > h && mv h holder.pid; exec sleep 120) &\n"
      "echo 'helm vek started'\n",
      kMainOnly);
  scene.options.argv = {AppBin(), "install"};
  scene.options.input = kMainOnly;
  Started app(scene.options);
  ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out();
  const pid_t holder = scene.AwaitPid("holder.pid");
  ASSERT_NE(holder, 0);
  ::kill(app.pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Running(holder));
  const auto hung_up = Clock::now();
  ::kill(app.pid(), SIGHUP);
  EXPECT_TRUE(Within(1, [&] { return !Running(holder); }));
  const RunResult r = app.Finish();
  EXPECT_EQ(r.status, 255);
  EXPECT_LT(SecondsSince(hung_up), 2);
  EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
}

TEST(RunnerReach, AStopEndsARunWhoseOutputNobodyReads) {
  // Helm writes megabytes to a console that takes nothing: a pipe whose reader never reads (with
  // the relay in its own thread, and with no thread to be had under 8 descriptors), and a
  // terminal paused with Ctrl-S. Once Helm has ended by the stop and the grace period is over,
  // the tool ends, its output given up.
  const std::string flood =
      "echo $PPID > tool.pid\n"
      "while [ ! -e flood ]; do sleep 0.01; done\n"
      "exec head -c 5000000 /dev/zero\n";
  struct Case {
    std::string what;
    std::string limit;  // put before the tool
  } cases[] = {
      {"a pipe nobody reads", ""},
      {"a pipe nobody reads, no relay thread", "prlimit --nofile=8 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene = Recording(flood, kMainOnly);
    ::mkfifo((scene.dir / "console").c_str(), 0600);
    scene.options.argv = {
        "bash", "-c",
        // Not the tool's child: no stop of the tool's may reach it.
        std::string("(sleep 40 < console > /dev/null 2>&1 & echo $! > reader.pid)\n") +
            kCloseInherited + "exec " + c.limit + "\"$0\" install < answers > console",
        AppBin()};
    Started app(scene.options);
    const pid_t helm = scene.AwaitPid("vek.pid");
    ASSERT_NE(helm, 0);
    WriteFile(scene.dir / "flood", "");
    // Time for the pipes to fill, so that the relay waits in its write.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Stopped stopped = StopAndTime(app, helm, [&] { ::kill(app.pid(), SIGTERM); });
    ASSERT_TRUE(stopped.reached) << "the stop did not reach Helm";
    EXPECT_EQ(stopped.result.status, 255);
    ExpectTheGracePeriod(stopped);
    ::kill(scene.Pid("reader.pid"), SIGKILL);
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }

  if (!Installed("tmux")) {
    if (std::getenv("APP_REQUIRE_SHELLS") != nullptr) FAIL() << "tmux is not installed";
    GTEST_SKIP() << "tmux is not installed";
  }
  SCOPED_TRACE("a terminal paused with Ctrl-S");
  Scene scene = Recording(flood, kMainOnly);
  const Tmux tmux((scene.dir / "tmux").string());
  ASSERT_EQ(
      tmux.Do({"new-session", "-d", "-x", "80", "-y", "24",
               "cd '" + scene.dir.path().string() + "' && PATH='" + (scene.dir / "bin").string() +
                   ":'\"$PATH\" '" + AppBin() + "' install < answers; echo $? > status"})
          .status,
      0);
  const pid_t tool = scene.AwaitPid("tool.pid");
  const pid_t helm = scene.Pid("vek.pid");
  ASSERT_NE(tool, 0);
  EXPECT_EQ(tmux.Do({"send-keys", "C-s"}).status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  WriteFile(scene.dir / "flood", "");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ::kill(tool, SIGTERM);
  EXPECT_TRUE(Within(5, [&] { return !Running(helm); }));
  const auto helm_ended = Clock::now();
  EXPECT_TRUE(Within(11, [&] { return !Running(tool); }));
  EXPECT_LT(SecondsSince(helm_ended), 11);
  EXPECT_TRUE(Within(5, [&] { return ReadFile(scene.dir / "status") == "255\n"; }))
      << ReadFile(scene.dir / "status");
}

TEST(RunnerReach, OrphansAreReapedWhileTheLineRuns) {
  // A Helm that leaves 200 short-lived processes behind, as a wrapper that daemonises helpers
  // does: each is the tool's child once orphaned, and a zombie until the tool reaps it.
  const std::string helm =
      "for i in $(seq 200); do ( sleep 0.01 & ); done\n"
      "wait\n"
      "echo \"helm $2 done\"\n";
  {
    SCOPED_TRACE("zombies under the tool");
    Scene scene = Recording(helm, kMainOnly);
    scene.options.argv = {AppBin(), "install"};
    scene.options.input = kMainOnly;
    Started app(scene.options);
    std::atomic<int> most = 0;
    std::atomic<bool> over = false;
    std::thread watch([&] {
      while (!over) {
        most = std::max(most.load(), ZombiesUnder(app.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const RunResult r = app.Finish();
    over = true;
    watch.join();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(r.out.ends_with("helm vek done\n")) << r.out;
    EXPECT_LT(most, 20);
  }
  if (!StrangerHome::Available()) GTEST_SKIP() << "needs root and setpriv for a limited user";
  {
    // RLIMIT_NPROC counts the user's zombies too. The line needs some 30 processes at once (its
    // helpers live 10 ms each); unreaped, their zombies soon take all 40 and every fork of
    // Helm's shell waits, retrying for seconds each time.
    SCOPED_TRACE("under RLIMIT_NPROC");
    StrangerHome home(TestUid(UidBand::kRunnerReach));
    home.Write("bin/helm", "#!/bin/bash\necho \"$2\" >> calls\n" + helm, 0755);
    home.Write("answers", kMainOnly);
    // The stranger runs a copy of its own: the build tree may lie where it cannot reach (/root).
    const std::string app = home.CopyApp("bin/app").string();
    RunOptions options =
        home.Options({"bash", "-c", "exec prlimit --nproc=40 \"$0\" install < answers", app});
    options.path_prefix = (home / "bin").string();
    options.timeout_seconds = 30;
    const auto start = Clock::now();
    const RunResult r = e2e::Run(options);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.out.ends_with("helm vek done\n")) << r.out;
    EXPECT_LT(SecondsSince(start), 15) << r.err;
  }
}

}  // namespace
}  // namespace e2e
