// An interrupt while the tool runs a Helm line: Ctrl-C or Ctrl-\ typed on the terminal, which
// reaches the whole foreground process group, and SIGINT or SIGQUIT sent to the tool alone. The
// run stops after the line, whatever Helm made of the signal, and the tool ends by it, so that a
// shell or a script that runs the tool stops too; a stop that came before or after does not
// change that. `helm` here is a script that plays the part.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "processes.h"
#include "scene.h"
#include "texts.h"

namespace e2e {
namespace {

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
// it alone while a command runs in front (it takes the command to have handled it). It waits a
// tenth of a second at a time: a signal that comes just before a `wait` begins has its trap run
// first, and that `wait` then lasts its whole time.
const HelmPart kCatches = {"Helm catches it and exits 1", true,
                           "trap 'echo got >> got' INT QUIT\n"
                           "sleep 60 >/dev/null 2>&1 & holder=$!\n",
                           "until [ -s got ]; do sleep 0.1 >/dev/null 2>&1 & wait $!; done\n"
                           // Time for a second signal, which must not come.
                           "sleep 0.5 >/dev/null 2>&1 & wait $!\n"
                           "kill $holder\n"
                           "echo 'Release \"etcd\" has been cancelled'\n"
                           "exit 1\n"};

// A scene whose `helm` records each release it is run for and plays `part` for etcd.
Scene Playing(const HelmPart& part) {
  return Scene("ulimit -c 0\n" + kRecordsTheCall + kNotesItsPid + kOnlyEtcdWaits + part.before +
                   "echo 'helm etcd started'\n" + part.waits,
               kEtcdThenMain, 30);
}

// Waits until etcd's Helm is ready for the interrupt: its trap set, or, for one that dies of it,
// its shell become `sleep` (bash ignores SIGQUIT for itself, and would lose one that came before).
bool HelmReady(const Scene& scene, Started& app, const HelmPart& part) {
  if (!app.WaitForOutput("helm etcd started\n", 10000)) return false;
  if (part.catches) return true;
  const pid_t helm = scene.Pid("etcd.pid");
  return Within(10,
                [&] { return ReadFile("/proc/" + std::to_string(helm) + "/comm") == "sleep\n"; });
}

TEST(RunnerInterrupt, CtrlCDuringALineStopsTheScriptThatRunsTheTool) {
  // A loop of two deploys, as a script runs them, on a terminal where the operator types Ctrl-C
  // while the first one's etcd line runs: the shell stops the loop only when its child, the
  // tool, ended by SIGINT, and then ends by it too.
  for (const HelmPart& part : {kDies, kCatches}) {
    SCOPED_TRACE(part.what);
    Scene scene = Playing(part);
    const Terminal terminal;
    scene.options.terminal = terminal.path();
    scene.options.argv = {"bash", "-c", "for i in 1 2; do \"$0\" install < answers; done",
                          AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(HelmReady(scene, app, part)) << app.out();
    ASSERT_TRUE(terminal.TypeCtrlC());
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

TEST(RunnerInterrupt, AnInterruptSentToTheToolAloneReachesHelmOnceAndEndsTheTool) {
  // kill -INT or kill -QUIT to the tool's process ID: Helm does not have it unless the tool
  // passes it on, once; the run stops after the line, and the tool ends by the signal, leaving
  // no core file though the operator's shell allows one.
  for (const int signal : {SIGINT, SIGQUIT}) {
    for (const HelmPart& part : {kDies, kCatches}) {
      SCOPED_TRACE(std::string(sigabbrev_np(signal)) + ", " + part.what);
      Scene scene = Playing(part);
      scene.options.argv = {"bash", "-c", "ulimit -c unlimited; exec \"$0\" install < answers",
                            AppBin()};
      Started app(scene.options);
      ASSERT_TRUE(HelmReady(scene, app, part)) << app.out();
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

TEST(RunnerInterrupt, AStopAndAnInterruptInEitherOrderEndTheToolByTheInterrupt) {
  // etcd's Helm catches both, notes each in "got", and exits 0 once it has had both. The second
  // signal is sent only once Helm has noted the first, so that the tool meets them in the order
  // of the case. Whatever came first, the run stops after the line and the tool ends by SIGINT.
  enum Signal { kStop, kInterrupt, kCtrlC };
  struct Case {
    std::string what;
    Signal first, second;
    std::string got;  // what Helm noted, in order
  } cases[] = {
      {"SIGTERM, then SIGINT, each to the tool alone", kStop, kInterrupt, "TERM\nINT\n"},
      {"SIGINT, then SIGTERM, each to the tool alone", kInterrupt, kStop, "INT\nTERM\n"},
      {"SIGTERM, then Ctrl-C on the terminal", kStop, kCtrlC, "TERM\nINT\n"},
      {"Ctrl-C on the terminal, then SIGTERM", kCtrlC, kStop, "INT\nTERM\n"},
  };
  // Only builtins in front while it waits: bash drops a SIGINT that comes while a command runs in
  // front (it takes the command to have handled it). The `sleep` in the background holds no
  // output and, as every background command, ignores SIGINT.
  const std::string helm =
      "[ \"$2\" = etcd ] || { echo \"helm $2 done\"; exit 0; }\n"
      "n=0\n"
      "trap 'echo TERM >> got; n=$((n + 1))' TERM\n"
      "trap 'echo INT >> got; n=$((n + 1))' INT\n"
      "echo 'helm etcd started'\n"
      "while ((n < 2)); do sleep 0.05 >/dev/null 2>&1 & wait $!; done\n"
      "echo 'helm etcd: last words'\n"
      "exit 0\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene(kRecordsTheCall + kNotesItsPid + helm, kEtcdThenMain, 30);
    const Terminal terminal;
    if (c.first == kCtrlC || c.second == kCtrlC) scene.options.terminal = terminal.path();
    scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers", AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
    const auto send = [&](Signal signal) {
      if (signal == kCtrlC) return terminal.TypeCtrlC();
      return ::kill(app.pid(), signal == kStop ? SIGTERM : SIGINT) == 0;
    };
    ASSERT_TRUE(send(c.first));
    const std::string first_noted = c.got.substr(0, c.got.find('\n') + 1);
    ASSERT_TRUE(Within(10, [&] { return ReadFile(scene.dir / "got") == first_noted; }))
        << ReadFile(scene.dir / "got");
    ASSERT_TRUE(send(c.second));
    const RunResult r = app.Finish();

    EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(scene.dir / "got"), c.got);
    EXPECT_TRUE(r.out.ends_with("helm etcd started\nhelm etcd: last words\n")) << r.out;
    EXPECT_EQ(scene.Calls(), "etcd\n");
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

}  // namespace
}  // namespace e2e
