// How a run that was stopped or interrupted ends: the grace period that what a line left gets
// once the line's shell has gone, the relays given up past a console that takes nothing, whichever
// thread relays what, and the interrupt that decides how the tool ends when a stop came too. And a
// file that both of Helm's streams share (> log 2>&1), which must keep every byte of both.
// `helm` here is a script that plays the part.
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
#include "stranger.h"
#include "sys/fd.h"
#include "uids.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Install answers that skip every base service: only the main chart's line runs.
const std::string kMainOnly = "demo\n\n\n\n\n2\n\n\n\n\n2\n2\n2\n\n";
// Install answers that keep etcd: its line runs, then the main chart's.
const std::string kEtcdThenMain = "demo\n\n\n\n\n2\n\n\n\n\n1\n2\n2\n\n";

// The grace period is 10 seconds from the moment the tool collects the line's shell. Measured from
// the test's side of a loaded machine the end may seem a little early (the test notices that the
// shell has gone a little late) or late; a grace cut to 8 seconds, or one of 13, is outside.
constexpr double kGraceAtLeast = 9;
constexpr double kGraceAtMost = 12.5;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A scratch directory with the answers in "answers" and a `helm`, first on PATH, that records
// each release in "calls" and its process ID in "<release>.pid", then runs `body`.
struct Scene {
  TempDir dir;
  RunOptions options;
  Scene(const std::string& body, const std::string& answers) {
    WriteFile(dir / "bin/helm", "#!/bin/bash\necho \"$2\" >> calls\necho $$ > \"$2.pid\"\n" + body,
              0755);
    WriteFile(dir / "answers", answers);
    options.cwd = dir.path().string();
    options.path_prefix = (dir / "bin").string();
    options.timeout_seconds = 30;
  }
  std::string Calls() const { return ReadFile(dir / "calls"); }
  // Waits for the process ID in `name`; 0 after 10 seconds.
  pid_t AwaitPid(const std::string& name) const {
    pid_t pid = 0;
    Within(10, [&] { return (pid = PidIn((dir / name).string())) != 0; });
    return pid;
  }
};

// A terminal whose far side the test types on, as an operator would.
struct Terminal {
  sys::Fd controller, terminal;
  std::string path;
  Terminal() {
    int ends[2] = {-1, -1};
    if (::openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    controller.reset(ends[0]);
    terminal.reset(ends[1]);
    path = ::ttyname(terminal.get());
  }
  bool CtrlC() const { return ::write(controller.get(), "\x03", 1) == 1; }
};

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
    Scene scene(helm, kMainOnly);
    Terminal terminal;
    if (c.typed) scene.options.terminal = terminal.path;
    scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers", AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out();
    const pid_t shell = scene.AwaitPid("vek.pid");
    const pid_t holder = scene.AwaitPid("holder.pid");
    ASSERT_NE(holder, 0);
    // Become `sleep`, the shell dies of the interrupt, as Helm does.
    ASSERT_TRUE(Within(10, [&] { return Comm(shell, "sleep"); }));
    if (c.typed) {
      ASSERT_TRUE(terminal.CtrlC());
    } else {
      ::kill(app.pid(), SIGINT);
    }
    ASSERT_TRUE(Within(5, [&] { return !Running(shell); })) << StateOf(shell);
    const auto shell_ended = Clock::now();
    const RunResult r = app.Finish();
    const double waited = SecondsSince(shell_ended);
    std::printf("the run ended %.2f s after Helm's shell\n", waited);

    EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("helm vek started\n")) << r.out;
    EXPECT_EQ(scene.Calls(), "vek\n");
    EXPECT_GT(waited, kGraceAtLeast) << "the grace period was cut short";
    EXPECT_LT(waited, kGraceAtMost) << "the run outlasted the grace period";
    ::kill(holder, SIGKILL);
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

// Options that run the tool on the answers as `home`'s user, under `limit` (prlimit's options),
// its output redirected by `redirect`.
RunOptions LimitedDeploy(const StrangerHome& home, const std::string& limit,
                         const std::string& redirect) {
  // The user runs a copy of its own: the build tree may lie where it cannot reach (/root).
  const std::string app = home.CopyApp("bin/app").string();
  RunOptions options = home.Options(
      {"bash", "-c", "exec prlimit " + limit + " \"$0\" install < answers" + redirect, app});
  options.path_prefix = (home / "bin").string();
  options.timeout_seconds = 30;
  // A sanitized build's leak check would need a process of its own at the end.
  options.set_env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
  return options;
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
  ::kill(app.pid(), SIGTERM);
  ASSERT_TRUE(Within(5, [&] { return !Running(helm); })) << "the stop did not reach Helm";
  const auto helm_ended = Clock::now();
  const RunResult r = app.Finish();
  const double waited = SecondsSince(helm_ended);
  std::printf("the run ended %.2f s after Helm\n", waited);

  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("helm vek started\n")) << r.out.substr(r.out.size() - 200);
  EXPECT_GT(waited, kGraceAtLeast) << "the grace period was cut short";
  EXPECT_LT(waited, kGraceAtMost) << "the run outlasted the grace period";
}

TEST(RunnerGrace, GivingUpWakesTheRelayOfStandardErrorToo) {
  // Each stream has a relay thread of its own. Standard output is read, and ends with Helm;
  // standard error goes to a console that takes nothing, so its relay waits in a write there
  // when the grace period after the stop is over. Giving up must wake that relay too.
  Scene scene("echo 'helm vek started'\nexec head -c 5000000 /dev/zero >&2\n", kMainOnly);
  const DeafConsole console(scene.dir / "console");
  scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers 2> console", AppBin()};
  Started app(scene.options);
  ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out();
  const pid_t helm = scene.AwaitPid("vek.pid");
  ASSERT_NE(helm, 0);
  ASSERT_TRUE(console.Full(10));
  ::kill(app.pid(), SIGTERM);
  ASSERT_TRUE(Within(5, [&] { return !Running(helm); })) << "the stop did not reach Helm";
  const auto helm_ended = Clock::now();
  const RunResult r = app.Finish();
  const double waited = SecondsSince(helm_ended);
  std::printf("the run ended %.2f s after Helm\n", waited);

  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("helm vek started\n")) << r.out;
  EXPECT_GT(waited, kGraceAtLeast) << "the grace period was cut short";
  EXPECT_LT(waited, kGraceAtMost) << "the run outlasted the grace period";
  EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
}

TEST(RunnerEnding, AStopAndAnInterruptInEitherOrderEndTheToolByTheInterrupt) {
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
    Scene scene(helm, kEtcdThenMain);
    Terminal terminal;
    if (c.first == kCtrlC || c.second == kCtrlC) scene.options.terminal = terminal.path;
    scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers", AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
    const auto send = [&](Signal signal) {
      if (signal == kCtrlC) return terminal.CtrlC();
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

// The numbers 1 to `last` a line each, as `seq` writes them, each byte moved up by `shift` out of
// ASCII, as Helm's `tr` below does: digit d becomes 0x80 + shift + d, a line feed 0x8a + shift.
std::string Numbers(int last, unsigned char shift) {
  std::string text;
  for (int n = 1; n <= last; ++n) text += std::to_string(n) + '\n';
  for (char& byte : text) {
    byte = static_cast<char>(byte == '\n' ? 0x8a + shift : 0x80 + shift + (byte - '0'));
  }
  return text;
}

TEST(RunnerFile, BothStreamsIntoOneFileKeepEveryByteOfBoth) {
  // `> log 2>&1`: the tool's standard output and error are one open file, whose one position
  // both relays move. Helm first talks on standard output alone while standard error stays
  // quiet, then on standard error alone, then floods both at once. A relay that let a stream
  // take the file's position before it had data, or two relays that each took it for a write
  // of their own at the same time, would write over what the other had written. Standard
  // output's bytes lie in 0x80-0x8a and standard error's in 0x90-0x9a, the tool's own text in
  // ASCII: each part of the file must be exactly what its writer wrote, and in its place.
  constexpr int kQuiet = 2000, kFlood = 600000;
  const std::string helm = "quiet=" + std::to_string(kQuiet) + " flood=" + std::to_string(kFlood) +
                           "\n"
                           "out() { seq \"$1\" \"$2\" | tr '0-9\\n' '\\200-\\211\\212'; }\n"
                           "err() { seq \"$1\" \"$2\" | tr '0-9\\n' '\\220-\\231\\232' >&2; }\n"
                           // Quiet, for the run that shows the tool's own text alone.
                           "[ -n \"$HELM_QUIET\" ] && exit 0\n"
                           "out 1 $quiet\n"
                           "sleep 0.2\n"
                           "err 1 $quiet\n"
                           "sleep 0.2\n"
                           "out $((quiet + 1)) $flood & err $((quiet + 1)) $flood &\n"
                           "wait\n";
  Scene scene(helm, kEtcdThenMain);
  // The tool's own text, from a run whose Helm writes nothing.
  scene.options.argv = {"bash", "-c", "HELM_QUIET=1 \"$0\" install < answers > log 2>&1", AppBin()};
  ASSERT_EQ(e2e::Run(scene.options).status, 1);
  const std::string tool_text = ReadFile(scene.dir / "log");
  ASSERT_EQ(scene.Calls(), "etcd\nvek\n");

  std::filesystem::remove(scene.dir / "calls");
  scene.options.argv = {"bash", "-c", "\"$0\" install < answers > log 2>&1", AppBin()};
  const RunResult r = e2e::Run(scene.options);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(scene.Calls(), "etcd\nvek\n");
  const std::string log = ReadFile(scene.dir / "log");
  const std::string out = Numbers(kFlood, 0x00), err = Numbers(kFlood, 0x10);
  EXPECT_EQ(log.size(), tool_text.size() + 2 * (out.size() + err.size()))
      << "bytes were written over";
  // Each line's part ends where the main chart's line is announced.
  const size_t second = log.find("[INFO] use this command install vek ");
  ASSERT_NE(second, std::string::npos);
  std::string text, parts[2][2];
  for (size_t at = 0; at < log.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(log[at]);
    if (byte < 0x80) {
      text += log[at];
    } else {
      parts[at < second ? 0 : 1][byte < 0x90 ? 0 : 1] += log[at];
    }
  }
  EXPECT_TRUE(text == tool_text) << "the tool's own text differs:\n" << text;
  for (int line = 0; line < 2; ++line) {
    SCOPED_TRACE(line == 0 ? "etcd's line" : "the main chart's line");
    EXPECT_EQ(parts[line][0].size(), out.size());
    EXPECT_TRUE(parts[line][0] == out) << "standard output differs";
    EXPECT_EQ(parts[line][1].size(), err.size());
    EXPECT_TRUE(parts[line][1] == err) << "standard error differs";
  }
}

}  // namespace
}  // namespace e2e
