// Signals that reach the tool while it runs Helm lines: a service manager's SIGTERM or a closed
// session's SIGHUP to the tool alone, and Ctrl-C or Ctrl-\ from the terminal to the whole group.
// `helm` here is a script that plays the part; nothing of a run may outlive it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "processes.h"
#include "scene.h"
#include "texts.h"

namespace e2e {
namespace {

// A scene whose `helm` records each release it is run for, writes its process ID to
// "<release>.pid", and for etcd says it started and then waits: with `on_signal`, for a signal
// that its trap answers once with last words and exit 0 (stopping and reaping its background
// `sleep` first, which holds its output too; bash runs a trap only between commands, so it waits on
// the background `sleep` rather than running it in front); without, for the file "go".
Scene EtcdWaits(bool on_signal) {
  const std::string etcd_waits =
      on_signal
          ? "for s in TERM HUP INT QUIT; do\n"
            // A signal sent to the whole group comes twice, from the group and passed on by
            // the tool: the trap answers the first and lets the rest pass, as Helm does.
            "  trap \"[ -n \\\"\\$stopping\\\" ] || { stopping=1; kill \\$sleeper; "
            "wait \\$sleeper; echo \\\"helm etcd: $s, last words\\\"; exit 0; }\" $s\n"
            "done\n"
            "sleep 60 & sleeper=$!\n"
            // Until the background shell has become `sleep`, a signal to the whole group could
            // still end it before it ignores SIGINT and SIGQUIT as background commands do.
            "until [ \"$(cat /proc/$sleeper/comm 2>/dev/null)\" = sleep ]; do :; done\n"
            "echo 'helm etcd started'\n"
            "wait\n"
            "echo 'helm etcd: not stopped'\n"
          : "echo 'helm etcd started'\n"
            "while [ ! -e go ]; do sleep 0.01; done\n";
  return Scene(kRecordsTheCall + kNotesItsPid + kOnlyEtcdWaits + etcd_waits, kEtcdThenMain, 20);
}

TEST(RunnerSignals, WhileHelmRuns) {
  struct Case {
    int signal;
    bool to_group;  // as the terminal sends it; else to the tool alone, as a service manager
    int status;
    bool next_line_runs;
  } cases[] = {
      {SIGTERM, false, 255, false},
      {SIGHUP, false, 255, false},
      // An interrupt stops the run after the line even when Helm, stopping, exits 0, and the
      // tool ends by it. Sent with kill to the whole group it reaches Helm from there, and from
      // the tool, which cannot tell it from one sent to itself alone.
      {SIGINT, true, 128 + SIGINT, false},
      {SIGQUIT, true, 128 + SIGQUIT, false},
  };
  for (const Case& c : cases) {
    const std::string name = sigabbrev_np(c.signal);
    SCOPED_TRACE(name);
    Scene scene = EtcdWaits(true);
    scene.options.argv = {AppBin(), "install"};
    scene.options.input = kEtcdThenMain;
    const auto start = std::chrono::steady_clock::now();
    Started app(scene.options);
    ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
    ::kill(c.to_group ? -app.pid() : app.pid(), c.signal);
    const RunResult r = app.Finish();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();

    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.err, "");
    const std::string last_words = "helm etcd started\nhelm etcd: " + name + ", last words\n";
    if (c.next_line_runs) {
      EXPECT_NE(r.out.find(last_words + kMainAnnounced), std::string::npos) << r.out;
      EXPECT_TRUE(r.out.ends_with("\nhelm vek done\n")) << r.out;
      EXPECT_EQ(ReadFile(scene.dir / "calls"), "etcd\nvek\n");
    } else {
      EXPECT_TRUE(r.out.ends_with(last_words)) << r.out;
      EXPECT_EQ(ReadFile(scene.dir / "calls"), "etcd\n");
    }
    // Well before the background sleep of 60 seconds would have ended by itself.
    EXPECT_LT(seconds, 15);
    const pid_t etcd = scene.Pid("etcd.pid");
    ASSERT_NE(etcd, 0);
    EXPECT_TRUE(ProcessGone(etcd));
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

TEST(RunnerSignals, StopWhileSomethingElseHoldsHelmsOutput) {
  // Helm's shell has ended, or is ended by the stop, but something it started still holds the
  // line's output: a process in the background, or the real Helm under a `helm` wrapper that
  // does not exec. The stop reaches those too, and whatever shrugs it off gets a grace period
  // of 10 seconds before the tool ends the run without it.
  struct Case {
    std::string name;
    std::string helm;   // what etcd's `helm` does after "helm etcd started"
    bool exited_first;  // Helm's shell has ended before the stop comes
    int signal;
    int least_seconds, most_seconds;
    bool holder_left;  // the process that holds the output shrugs the stop off
  };
  // Each holder names itself in holder.pid only once it is what the case needs (the file
  // appears whole, by a rename): the one that ignores the stop after its trap is set, since a
  // stop that came before would end it.
  const Case cases[] = {
      {"background process", "sleep 120 &\necho $! > h && mv h holder.pid\nexit 0\n", true, SIGTERM,
       0, 4, false},
      {"background process, hang-up", "sleep 120 &\necho $! > h && mv h holder.pid\nexit 0\n", true,
       SIGHUP, 0, 4, false},
      {"background process that ignores the stop",
       "(trap '' TERM; echo $BASHPID > h && mv h holder.pid; exec sleep 120) &\nexit 0\n", true,
       SIGTERM, 9, 15, true},
      {"wrapper that does not exec", "bash -c 'echo $$ > h && mv h holder.pid; exec sleep 120'\n",
       false, SIGTERM, 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene scene(
        kRecordsTheCall + kNotesItsPid + kOnlyEtcdWaits + "echo 'helm etcd started'\n" + c.helm, "",
        30);
    const TempDir& dir = scene.dir;
    RunOptions options = scene.options;
    options.argv = {AppBin(), "install"};
    options.input = kEtcdThenMain;
    Started app(options);
    ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
    ASSERT_TRUE(Within(10, [&] { return std::filesystem::exists(dir / "holder.pid"); }));
    const pid_t helm = scene.Pid("etcd.pid");
    const pid_t holder = scene.Pid("holder.pid");
    ASSERT_NE(helm, 0);
    ASSERT_NE(holder, 0);
    if (c.exited_first) {
      // Ended, and collected by the tool at once though the output is still held.
      ASSERT_TRUE(Within(10, [&] { return ProcessGone(helm); })) << StateOf(helm);
    }
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(app.pid(), c.signal);
    const RunResult r = app.Finish();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - signalled)
                             .count();

    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with("helm etcd started\n")) << r.out;
    EXPECT_EQ(ReadFile(dir / "calls"), "etcd\n");
    EXPECT_GE(seconds, c.least_seconds);
    EXPECT_LE(seconds, c.most_seconds);
    const auto holder_ended = [&] { return ProcessGone(holder) || StateOf(holder) == "Z"; };
    if (c.holder_left) {
      EXPECT_FALSE(holder_ended()) << StateOf(holder);
      ::kill(holder, SIGKILL);
    } else {
      // Closed its end of the streams, so the tool could finish, but maybe not yet a zombie.
      EXPECT_TRUE(Within(5, holder_ended)) << StateOf(holder);
      EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
    }
    ::kill(-app.pid(), SIGKILL);
  }
}

// A socket that stands in for the tool's console, read on a thread of its own. A socket, not a
// pipe: a relay that splices into a full pipe waits for room even once its input has ended, so
// it would never get to the end of the line; into a socket it sees the end first.
class Console {
 public:
  Console() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    }
    tool_end_ = ends[0];
    reader_ = ends[1];
    // Inherited by the tool, which takes it as its standard output.
    ::fcntl(tool_end_, F_SETFD, 0);
  }
  ~Console() {
    Stop();
    ::close(tool_end_);
    ::close(reader_);
  }
  int tool_end() const { return tool_end_; }
  // Reads until `text` has arrived; false after `seconds`.
  bool WaitFor(const std::string& text, int seconds) {
    return Within(seconds, [&] {
      Drain();
      return text_.find(text) != std::string::npos;
    });
  }
  // Sends filler from the tool's end until the socket takes no more, so that the tool's next
  // write waits.
  void Fill() {
    const std::string filler(65536, '#');
    for (size_t size : {filler.size(), size_t{1}}) {
      while (::send(tool_end_, filler.data(), size, MSG_DONTWAIT) > 0) {
      }
    }
  }
  void StartDraining() {
    drainer_ = std::thread([this] {
      while (!stop_) {
        pollfd p = {reader_, POLLIN, 0};
        ::poll(&p, 1, 10);
        Drain();
      }
    });
  }
  // What the tool wrote, without the filler.
  std::string Stop() {
    stop_ = true;
    if (drainer_.joinable()) drainer_.join();
    Drain();
    std::string text = text_;
    std::erase(text, '#');
    return text;
  }

 private:
  void Drain() {
    char buffer[65536];
    ssize_t got;
    while ((got = ::recv(reader_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      text_.append(buffer, static_cast<size_t>(got));
    }
  }
  int tool_end_ = -1;
  int reader_ = -1;
  std::string text_;
  std::thread drainer_;
  std::atomic<bool> stop_ = false;
};

TEST(RunnerSignals, BetweenTwoLines) {
  // etcd's line has ended and the tool is about to announce the next line, but its console is
  // full, so it waits there for as long as the test likes: the signal comes between the lines,
  // once the tool has reaped etcd's Helm.
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    Scene scene = EtcdWaits(false);
    Console console;
    const std::string fd = std::to_string(console.tool_end());
    scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers >&" + fd + " " + fd + ">&-",
                          AppBin()};
    Started app(scene.options);
    ASSERT_TRUE(console.WaitFor("helm etcd started\n", 10)) << console.Stop();
    console.Fill();
    WriteFile(scene.dir / "go", "");
    // Gone from /proc once the tool has reaped it.
    const pid_t etcd = scene.Pid("etcd.pid");
    ASSERT_NE(etcd, 0);
    EXPECT_TRUE(Within(10, [&] { return ProcessGone(etcd); }));
    ::kill(app.pid(), signal);
    console.StartDraining();
    const RunResult r = app.Finish();
    const std::string out = console.Stop();

    EXPECT_EQ(r.status, 255) << out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(out.find("helm vek"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(scene.dir / "calls"), "etcd\n");
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

TEST(RunnerSignals, StopAtAnyMomentOfTheDeploy) {
  // A stop signal at a random moment after etcd's Helm has started: during its line, between
  // the lines or during the main chart's line, whose Helm would take two seconds. Whenever it
  // comes, the run fails at once with 255 and leaves nothing behind; a signal lost in a gap
  // would let the run go on (status 1, two seconds) or kill the tool (128 + the signal).
  const Scene scene(kRecordsTheCall +
                        "echo \"helm $2 started\"\n"
                        "[ \"$2\" = etcd ] && exec sleep 0.03\n"
                        "exec sleep 2\n",
                    "", 20);
  const TempDir& dir = scene.dir;
  const std::string upgrade_etcd_then_main = "demo\n\n\n\n2\n2\n\n\n\n\n2\n2\n\n\n\n";
  constexpr int kRounds = 60;
  constexpr auto kSeconds = std::chrono::seconds(40);
  std::mt19937 random(std::random_device{}());
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0, wrong = 0, main_line_reached = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - start < kSeconds; ++rounds) {
    const bool install = rounds % 2 == 0;
    const int signal = rounds % 4 < 2 ? SIGTERM : SIGHUP;
    std::filesystem::remove(dir / "calls");
    RunOptions options = scene.options;
    options.argv = {AppBin(), install ? "install" : "upgrade"};
    options.input = install ? kEtcdThenMain : upgrade_etcd_then_main;
    Started app(options);
    if (!app.WaitForOutput("helm etcd started\n", 10000)) {
      ADD_FAILURE() << "round " << rounds << ": etcd's line never started\n" << app.out();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
    ::kill(app.pid(), signal);
    const auto signalled = std::chrono::steady_clock::now();
    const RunResult r = app.Finish();
    const auto took = std::chrono::steady_clock::now() - signalled;
    const std::string calls = ReadFile(dir / "calls");
    if (calls != "etcd\n") ++main_line_reached;
    const bool right = r.status == 255 && r.err.empty() && took < std::chrono::milliseconds(1500) &&
                       (calls == "etcd\n" || calls == "etcd\nvek\n");
    if (!right) {
      ++wrong;
      ADD_FAILURE() << "round " << rounds << " (" << sigabbrev_np(signal) << "): status "
                    << r.status << " after "
                    << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                    << " ms, calls:\n"
                    << calls << r.out.substr(r.out.rfind("Others:"));
    }
    if (!NothingLeft(app.pid())) {
      ++wrong;
      ADD_FAILURE() << "round " << rounds << ": a process of the run is left";
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d rounds in %.1f s, %d wrong, %d reached the main chart's line\n", rounds, seconds,
              wrong, main_line_reached);
  EXPECT_GE(rounds, 20);
}

}  // namespace
}  // namespace e2e
