// A stop (SIGTERM) that comes while the tool's own announcement of a line waits for a console that
// takes nothing: a terminal paused with Ctrl-S, a pipe whose reader does not read, a socket that
// is full. Line 1's Helm prints nothing, so its line ends normally; the announcement of line 2 then
// waits. The stop ends the run once the grace period of 10 seconds is over, or as soon as the
// console takes the announcement, and line 2's Helm never runs. `helm` here is a script that
// plays the part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "processes.h"
#include "scene.h"
#include "texts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A scene whose `helm` records each release in "calls" and the tool's process ID in "tool.pid".
// For etcd it first closes its output, so that the relays of its line are over at once, then
// writes its own process ID to "etcd.pid" and waits for the file "go".
Scene Paused() {
  return Scene(kRecordsTheCall +
                   "echo $PPID > tool.pid\n"
                   "[ \"$2\" = etcd ] || { echo \"helm $2 done\"; exit 0; }\n"
                   "exec > /dev/null 2>&1\n"
                   "echo $$ > etcd.pid\n"
                   "while [ ! -e go ]; do sleep 0.01; done\n",
               kEtcdThenMain, 25);
}

// Lets etcd's line end, and waits until the tool has collected its Helm: the tool is then about
// to announce the next line.
bool EndFirstLine(const Scene& scene, pid_t etcd) {
  WriteFile(scene.dir / "go", "");
  return Within(10, [&] { return ProcessGone(etcd); });
}

// The number of threads of process `pid`: under qemu-user, the emulator's own among them.
size_t ThreadsOf(pid_t pid) {
  std::error_code ec;
  const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
  return ec ? 0 : static_cast<size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// Writes '#' until `fd` takes no more: into a socket with sends that do not wait, into a pipe
// through a description of the test's own, which is non-blocking.
void Fill(int fd, bool socket) {
  sys::Fd filler;
  if (!socket) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    filler.reset(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(filler.valid()) << path << ": " << std::strerror(errno);
  }
  const std::string block(65536, '#');
  for (size_t size : {block.size(), size_t{1}}) {
    while ((socket ? ::send(fd, block.data(), size, MSG_DONTWAIT)
                   : ::write(filler.get(), block.data(), size)) > 0) {
    }
  }
}

// What `fd` holds, without the filler: until its writers have all gone, or, with `at_most_ms`
// set, until nothing more has come for that long; bounded by `seconds` all the same.
std::string ReadFrom(int fd, int seconds, int at_most_ms = -1) {
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  char buffer[65536];
  while (Clock::now() < deadline) {
    pollfd ready = {fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, at_most_ms < 0 ? 100 : at_most_ms);
    if (polled == 0 && at_most_ms >= 0) break;
    if (polled <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  std::erase(text, '#');
  return text;
}

TEST(RunnerPaused, AStopEndsARunWhoseAnnouncementAPipeOrSocketDoesNotTake) {
  // The tool's standard output is a pipe or a socket whose other end the test holds, as
  // `app install < answers | sleep 60` would be once the pipe is full. The test fills it once
  // etcd's line has no relay left (a relay that splices into a full pipe would wait for room
  // before it saw its input end, and so would the line), and the reader then either never reads,
  // or starts reading two seconds after the stop.
  struct Case {
    std::string what;
    bool socket;
    bool reads_later;
  } cases[] = {
      {"a pipe whose reader never reads", false, false},
      {"a pipe whose reader reads two seconds after the stop", false, true},
      {"a socket whose reader never reads", true, false},
      {"a socket whose reader reads two seconds after the stop", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scene scene = Paused();
    int ends[2];
    ASSERT_EQ(c.socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)
                       : ::pipe2(ends, O_CLOEXEC),
              0)
        << std::strerror(errno);
    // The socket's first end, the pipe's reading end.
    const sys::Fd reader(ends[0]);
    sys::Fd tool_end(ends[1]);
    // Inherited by the tool, which takes it as its standard output.
    ::fcntl(tool_end.get(), F_SETFD, 0);
    // The answers but the last come at once; the last once the test has counted the threads of
    // the tool between two lines, as it waits for the answer.
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0) << std::strerror(errno);
    const sys::Fd input_read(input[0]);
    sys::Fd answers(input[1]);
    const std::string all_but_last = kEtcdThenMain.substr(0, kEtcdThenMain.size() - 1);
    ASSERT_EQ(::write(answers.get(), all_but_last.data(), all_but_last.size()),
              static_cast<ssize_t>(all_but_last.size()));
    RunOptions options = scene.options;
    options.input_fd = input_read.get();
    const std::string fd = std::to_string(tool_end.get());
    options.argv = {"bash", "-c", "exec \"$0\" install >&" + fd + " " + fd + ">&-", AppBin()};
    Started app(options);
    std::string out = ReadFrom(reader.get(), 10, 300);
    ASSERT_TRUE(Within(10, [&] {
      out += ReadFrom(reader.get(), 1, 10);
      return out.ends_with("Please input others args\n");
    })) << out;
    const size_t threads = ThreadsOf(app.pid());
    ASSERT_EQ(::write(answers.get(), "\n", 1), 1);
    answers.reset();
    const pid_t etcd = scene.AwaitPid("etcd.pid");
    ASSERT_NE(etcd, 0);
    ASSERT_TRUE(Within(10, [&] { return ThreadsOf(app.pid()) == threads; }))
        << ThreadsOf(app.pid()) << " threads, not " << threads;
    out += ReadFrom(reader.get(), 1, 100);
    Fill(tool_end.get(), c.socket);
    tool_end.reset();
    ASSERT_TRUE(EndFirstLine(scene, etcd));
    // The announcement of the main chart's line waits for room.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Running(app.pid()));
    const auto signalled = Clock::now();
    ::kill(app.pid(), SIGTERM);
    std::thread later;
    if (c.reads_later) {
      later = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        out += ReadFrom(reader.get(), 30);
      });
    }
    const RunResult r = app.Finish();
    const double seconds = SecondsSince(signalled);
    if (later.joinable()) later.join();
    if (!c.reads_later) out += ReadFrom(reader.get(), 5);

    EXPECT_EQ(r.status, 255) << out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(scene.Calls(), "etcd\n");
    EXPECT_EQ(out.find("helm vek"), std::string::npos) << out;
    if (c.reads_later) {
      // Taken once the reader reads, the announcement is whole, and the run ends right then.
      EXPECT_NE(out.find(kMainAnnounced + "helm install vek ./vek "), std::string::npos) << out;
      EXPECT_LT(seconds, 2 + kGraceSlack);
    } else {
      EXPECT_GE(seconds, kGraceSeconds - kGraceSlack);
      EXPECT_LT(seconds, kGraceSeconds + kGraceSlack);
    }
    EXPECT_TRUE(NothingLeft(app.pid())) << "a process of the run is left";
  }
}

// True while the terminal at `tty` takes no output: n_tty polls a stopped terminal as not
// writable. Asked through a description of the test's own, which writes nothing.
bool OutputStopped(const std::string& tty) {
  const sys::Fd probe(::open(tty.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!probe.valid()) return false;
  pollfd ready = {probe.get(), POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 0;
}

// The main chart's announcement as the screen shows it, without the trailing blank.
const std::string kAnnouncedOnScreen = "[INFO] use this command install vek";

TEST(RunnerPaused, AStopEndsARunWhoseAnnouncementATerminalPausedWithCtrlSHolds) {
  // The operator presses Ctrl-S while line 1 runs silently; once it has ended, the announcement
  // of line 2 waits for the terminal. A SIGTERM then ends the run when the grace period is over,
  // or as soon as Ctrl-Q lets the announcement through.
  if (!Installed("tmux")) {
    if (std::getenv("APP_REQUIRE_SHELLS") != nullptr) FAIL() << "tmux is not installed";
    GTEST_SKIP() << "tmux is not installed";
  }
  for (const bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "Ctrl-Q two seconds after the stop" : "the terminal stays paused");
    const Scene scene = Paused();
    const Tmux tmux((scene.dir / "tmux").string());
    const std::string session = "cd '" + scene.dir.path().string() + "' && stty ixon && PATH='" +
                                (scene.dir / "bin").string() + ":'\"$PATH\" '" + AppBin() +
                                "' install < answers; echo $? > status";
    ASSERT_EQ(tmux.Do({"new-session", "-d", "-x", "200", "-y", "50", session}).status, 0);
    // The screen stays to be read once the run is over.
    EXPECT_EQ(tmux.Do({"set-option", "-w", "remain-on-exit", "on"}).status, 0);
    const pid_t etcd = scene.AwaitPid("etcd.pid");
    ASSERT_NE(etcd, 0);
    const pid_t tool = scene.AwaitPid("tool.pid");
    ASSERT_NE(tool, 0);
    std::string tty = tmux.Do({"display-message", "-p", "#{pane_tty}"}).out;
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    ASSERT_EQ(tmux.Do({"send-keys", "C-s"}).status, 0);
    ASSERT_TRUE(Within(5, [&] { return OutputStopped(tty); })) << tty;
    ASSERT_TRUE(EndFirstLine(scene, etcd));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Running(tool));
    EXPECT_EQ(tmux.Screen().find(kAnnouncedOnScreen), std::string::npos) << tmux.Screen();

    const auto signalled = Clock::now();
    ::kill(tool, SIGTERM);
    Clock::time_point resumed_at;
    if (resumed) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      resumed_at = Clock::now();
      EXPECT_EQ(tmux.Do({"send-keys", "C-q"}).status, 0);
    }
    const bool ended =
        Within(static_cast<int>(kGraceSeconds + 2 * kGraceSlack), [&] { return !Running(tool); });
    const double seconds = SecondsSince(signalled);
    EXPECT_TRUE(ended) << "still waiting " << seconds << " s after the stop";
    if (ended && resumed) {
      EXPECT_LT(SecondsSince(resumed_at), kGraceSlack);
      // Taken once the terminal goes on, the announcement reaches the operator.
      EXPECT_NE(tmux.Screen().find(kAnnouncedOnScreen), std::string::npos) << tmux.Screen();
    } else if (ended) {
      EXPECT_GE(seconds, kGraceSeconds - kGraceSlack);
      EXPECT_LT(seconds, kGraceSeconds + kGraceSlack);
    }
    EXPECT_TRUE(Within(5, [&] { return ReadFile(scene.dir / "status") == "255\n"; }))
        << ReadFile(scene.dir / "status");
    EXPECT_EQ(scene.Calls(), "etcd\n");
    if (!ended) ::kill(tool, SIGKILL);
  }
}

}  // namespace
}  // namespace e2e
