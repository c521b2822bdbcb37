// An interrupt while the tool runs a Helm line: Ctrl-C or Ctrl-\ typed on the terminal, which
// reaches the whole foreground process group, and SIGINT or SIGQUIT sent to the tool alone. The
// run stops after the line, whatever Helm made of the signal, and the tool ends by it, so that a
// shell or a script that runs the tool stops too. `helm` here is a script that plays the part.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "processes.h"

namespace e2e {
namespace {

// Install answers that keep etcd: its line runs, then the main chart's.
const std::string kEtcdThenMain = "demo\n\n\n\n\n2\n\n\n\n\n1\n2\n2\n\n";

// How etcd's Helm meets the interrupt: what it does before it says "helm etcd started", and
// after.
struct HelmPart {
  std::string what;
  bool catches;
  std::string before, waits;
};

const HelmPart kDies = {"Helm dies of it", false, "", "exec sleep 60\n"};
// As Helm does: it cancels the release, says so, and exits 1. Each signal it gets is counted.
// It waits in the `wait` builtin, which a trapped signal cuts short: bash drops a SIGINT sent to
// it alone while a command runs in front (it takes the command to have handled it).
const HelmPart kCatches = {"Helm catches it and exits 1", true,
                           "trap 'echo got >> got' INT QUIT\n"
                           "sleep 60 >/dev/null 2>&1 & holder=$!\n",
                           "until [ -s got ]; do wait $holder; done\n"
                           // Time for a second signal, which must not come.
                           "sleep 0.5 >/dev/null 2>&1 & wait $!\n"
                           "kill $holder\n"
                           "echo 'Release \"etcd\" has been cancelled'\n"
                           "exit 1\n"};

// A scratch directory with the answers and a `helm` that records each release it is run for and
// plays `part` for etcd.
struct Scene {
  TempDir dir;
  RunOptions options;
  explicit Scene(const HelmPart& part) {
    WriteFile(dir / "bin/helm",
              "#!/bin/bash\n"
              "ulimit -c 0\n"
              "echo \"$2\" >> calls\n"
              "echo $$ > \"$2.pid\"\n"
              "[ \"$2\" = etcd ] || { echo \"helm $2 done\"; exit 0; }\n" +
                  part.before + "echo 'helm etcd started'\n" + part.waits,
              0755);
    WriteFile(dir / "answers", kEtcdThenMain);
    options.cwd = dir.path().string();
    options.path_prefix = (dir / "bin").string();
    options.timeout_seconds = 30;
  }
  std::string Calls() const { return ReadFile(dir / "calls"); }
  // Waits until etcd's Helm is ready for the interrupt: its trap set, or, for one that dies of
  // it, its shell become `sleep` (bash ignores SIGQUIT for itself, and would lose one that came
  // before).
  bool HelmReady(Started& app, const HelmPart& part) const {
    if (!app.WaitForOutput("helm etcd started\n", 10000)) return false;
    if (part.catches) return true;
    const pid_t helm = PidIn((dir / "etcd.pid").string());
    return Within(10,
                  [&] { return ReadFile("/proc/" + std::to_string(helm) + "/comm") == "sleep\n"; });
  }
};

TEST(RunnerSignals, CtrlCDuringALineStopsTheScriptThatRunsTheTool) {
  // A loop of two deploys, as a script runs them, on a terminal where the operator types Ctrl-C
  // while the first one's etcd line runs: the shell stops the loop only when its child, the
  // tool, ended by SIGINT, and then ends by it too.
  for (const HelmPart& part : {kDies, kCatches}) {
    SCOPED_TRACE(part.what);
    Scene scene(part);
    int controller = -1, terminal = -1;
    ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    const sys::Fd controller_end(controller), terminal_end(terminal);
    scene.options.terminal = ::ttyname(terminal);
    scene.options.argv = {"bash", "-c", "for i in 1 2; do \"$0\" install < answers; done",
                          AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(scene.HelmReady(app, part)) << app.out();
    ASSERT_EQ(::write(controller, "\x03", 1), 1);
    const RunResult r = app.Finish();

    EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
    EXPECT_EQ(scene.Calls(), "etcd\n");
    EXPECT_EQ(r.out.find("helm vek"), std::string::npos) << r.out;
    if (part.catches) {
      // Helm had it from the terminal; the tool did not pass it on a second time.
      EXPECT_EQ(ReadFile(scene.dir / "got"), "got\n");
      EXPECT_TRUE(r.out.ends_with("has been cancelled\n")) << r.out;
    }
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

TEST(RunnerSignals, AnInterruptSentToTheToolAloneReachesHelmOnceAndEndsTheTool) {
  // kill -INT or kill -QUIT to the tool's process ID: Helm does not have it unless the tool
  // passes it on, once; the run stops after the line, and the tool ends by the signal, leaving
  // no core file though the operator's shell allows one.
  for (const int signal : {SIGINT, SIGQUIT}) {
    for (const HelmPart& part : {kDies, kCatches}) {
      SCOPED_TRACE(std::string(sigabbrev_np(signal)) + ", " + part.what);
      Scene scene(part);
      scene.options.argv = {"bash", "-c", "ulimit -c unlimited; exec \"$0\" install < answers",
                            AppBin()};
      Started app(scene.options);
      ASSERT_TRUE(scene.HelmReady(app, part)) << app.out();
      ::kill(app.pid(), signal);
      const RunResult r = app.Finish();

      EXPECT_EQ(r.status, 128 + signal) << r.out;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(scene.Calls(), "etcd\n");
      if (part.catches) {
        EXPECT_EQ(ReadFile(scene.dir / "got"), "got\n");
        EXPECT_TRUE(r.out.ends_with("has been cancelled\n")) << r.out;
      } else {
        EXPECT_TRUE(r.out.ends_with("helm etcd started\n")) << r.out;
      }
      for (const auto& entry : std::filesystem::directory_iterator(scene.dir.path())) {
        EXPECT_NE(entry.path().filename().string().rfind("core", 0), 0u) << entry.path();
      }
      EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
    }
  }
}

}  // namespace
}  // namespace e2e
