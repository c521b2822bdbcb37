// The grace period after a stop or an interrupt: what a line left gets it once the line's shell
// has gone, and no more, and the relays are given up past a console that takes nothing, whichever
// thread relays what. `helm` here is a script that plays the part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "harness.h"
#include "mounts.h"
#include "processes.h"
#include "scene.h"
#include "stranger.h"
#include "sys/fd.h"
#include "texts.h"
#include "uids.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool Comm(pid_t pid, const std::string& name) {
  return ReadFile("/proc/" + std::to_string(pid) + "/comm") == name + "\n";
}

// A FIFO at `path`, owned by `owner`, that stands for a console taking nothing: the test holds it
// open for reading, so that the tool can open it, and never reads.
class DeafConsole {
 public:
  explicit DeafConsole(const std::filesystem::path& path, uid_t owner = 0) {
    if (::mkfifo(path.c_str(), 0600) != 0 || ::chown(path.c_str(), owner, owner) != 0) {
      ADD_FAILURE() << "mkfifo " << path;
    }
    reader_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!reader_.valid()) ADD_FAILURE() << "open " << path;
  }
  // True once the console holds at least what the smallest pipe holds and has then taken nothing
  // more for a while: the tool's writer waits in its write. False after `seconds`.
  bool Full(int seconds) const {
    int last = -1;
    auto since = Clock::now();
    return Within(seconds, [&] {
      int held = 0;
      if (::ioctl(reader_.get(), FIONREAD, &held) != 0) return false;
      if (held != last) {
        last = held;
        since = Clock::now();
        return false;
      }
      return held >= 65536 && Clock::now() - since > std::chrono::milliseconds(300);
    });
  }

 private:
  sys::Fd reader_;
};

TEST(RunnerGrace, AfterAnInterruptWhileTheShellRunsWhatItLeftGetsTheGracePeriodAndNoMore) {
  // Helm's shell leaves a process in the background that holds both its output streams and, as
  // every background command of a script does, ignores SIGINT; the shell then runs on until the
  // interrupt ends it. What it left gets 10 seconds to let go, no less and no more, and the tool
  // then ends by the interrupt.
  const std::string helm =
      "sleep 120 & holder=$!\n"
      // Until the background shell has become `sleep`, it may not ignore SIGINT yet.
      "until [ \"$(cat /proc/$holder/comm 2>/dev/null)\" = sleep ]; do :; done\n"
      "echo $holder > h && mv h holder.pid\n"
      "echo 'helm vek started'\n"
      "exec sleep 60\n";
  struct Case {
    std::string what;
    bool typed;  // Ctrl-C on the terminal, to the whole foreground group; else kill to the tool
  } cases[] = {
      {"SIGINT sent to the tool alone", false},
      {"Ctrl-C typed on the terminal", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene(kRecordsTheCall + kNotesItsPid + helm, kMainOnly, 30);
    const Terminal terminal;
    if (c.typed) scene.options.terminal = terminal.path();
    scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers", AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out();
    const pid_t shell = scene.AwaitPid("vek.pid");
    const pid_t holder = scene.AwaitPid("holder.pid");
    ASSERT_NE(holder, 0);
    // Become `sleep`, the shell dies of the interrupt, as Helm does.
    ASSERT_TRUE(Within(10, [&] { return Comm(shell, "sleep"); }));
    const Stopped stopped = StopAndTime(app, shell, [&] {
      if (c.typed) {
        EXPECT_TRUE(terminal.TypeCtrlC());
      } else {
        ::kill(app.pid(), SIGINT);
      }
    });
    ASSERT_TRUE(stopped.reached) << StateOf(shell);
    const RunResult& r = stopped.result;

    EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("helm vek started\n")) << r.out;
    EXPECT_EQ(scene.Calls(), "vek\n");
    ExpectTheGracePeriod(stopped);
    ::kill(holder, SIGKILL);
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

TEST(RunnerGrace, WithOneRelayThreadAStopGetsPastAConsoleThatTakesNothing) {
  SKIP_OR_FAIL_WITHOUT(StrangerHome::Available() ? ""
                                                 : "needs root and setpriv for a limited user");
  // The tool and Helm are the user's two processes: the limit leaves one thread more, which
  // relays standard output, while the watch relays standard error itself, into a console that
  // takes nothing. Waiting in that write, the watch must still pass the stop on to Helm, and end
  // the run once the grace period is over.
  StrangerHome home(TestUid(UidBand::kRunnerGrace));
  // Builtins and exec only: the limit leaves Helm no second process.
  home.Write("bin/helm",
             "#!/bin/bash\necho $$ > helm.pid\necho 'helm vek started'\n"
             "exec head -c 5000000 /dev/zero >&2\n",
             0755);
  home.Write("answers", kMainOnly);
  const DeafConsole console(home / "console", home.uid());
  Started app(LimitedDeploy(home, "--nproc=3", " 2> console"));
  ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out();
  const pid_t helm = PidIn((home / "helm.pid").string());
  ASSERT_NE(helm, 0);
  ASSERT_TRUE(console.Full(10));
  const Stopped stopped = StopAndTime(app, helm, [&] { ::kill(app.pid(), SIGTERM); });
  ASSERT_TRUE(stopped.reached) << "the stop did not reach Helm";
  const RunResult& r = stopped.result;

  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("helm vek started\n")) << r.out.substr(r.out.size() - 200);
  ExpectTheGracePeriod(stopped);
}

TEST(RunnerGrace, GivingUpWakesTheRelayOfStandardErrorToo) {
  // Each stream has a relay thread of its own. Standard output is read, and ends with Helm;
  // standard error goes to a console that takes nothing, so its relay waits in a write there
  // when the grace period after the stop is over. Giving up must wake that relay too.
  Scene scene(kRecordsTheCall + kNotesItsPid +
                  "echo 'helm vek started'\nexec head -c 5000000 /dev/zero >&2\n",
              kMainOnly, 30);
  const DeafConsole console(scene.dir / "console");
  scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers 2> console", AppBin()};
  Started app(scene.options);
  ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out();
  const pid_t helm = scene.AwaitPid("vek.pid");
  ASSERT_NE(helm, 0);
  ASSERT_TRUE(console.Full(10));
  const Stopped stopped = StopAndTime(app, helm, [&] { ::kill(app.pid(), SIGTERM); });
  ASSERT_TRUE(stopped.reached) << "the stop did not reach Helm";
  const RunResult& r = stopped.result;

  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("helm vek started\n")) << r.out;
  ExpectTheGracePeriod(stopped);
  EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
}

}  // namespace
}  // namespace e2e
