// The tool's own writes while the stop signals are held: as before wherever the console takes
// them, and never waiting for good once a stop has come to a console that takes nothing.
#include "sys/console_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "scratch_dir.h"
#include "sys/fd.h"
#include "sys/held_signals.h"
#include "sys/signal_policy.h"

namespace sys {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(10);

// The two ends of a console: what the tool writes to, and where a reader takes it from. `Stop`
// makes the console take nothing more, `Go` lets it take everything again.
struct Console {
  std::string what;
  Fd tool;
  Fd reader;
  std::function<void()> stop = [] {};
  std::function<void()> go = [] {};
};

// Sends filler through a description of its own, non-blocking, until `fd` takes no more.
void FillUp(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const Fd filler(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(filler.valid()) << std::strerror(errno);
  const std::string block(4096, '#');
  for (size_t size : {block.size(), size_t{1}}) {
    while (::write(filler.get(), block.data(), size) > 0) {
    }
  }
}

// Everything the reader has within `ms` of quiet, without the filler.
std::string Drain(int fd, int ms = 100) {
  std::string text;
  char buffer[65536];
  for (pollfd ready = {fd, POLLIN, 0}; ::poll(&ready, 1, ms) > 0;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  std::erase(text, '#');
  return text;
}

Console Pipe() {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  Console pipe{"a pipe", Fd(ends[1]), Fd(ends[0])};
  const int tool = pipe.tool.get();
  pipe.stop = [tool] { FillUp(tool); };
  return pipe;
}

Console Socket() {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  Console socket{"a socket", Fd(ends[0]), Fd(ends[1])};
  const int tool = socket.tool.get();
  socket.stop = [tool] {
    const std::string block(4096, '#');
    for (size_t size : {block.size(), size_t{1}}) {
      while (::send(tool, block.data(), size, MSG_DONTWAIT) > 0) {
      }
    }
  };
  return socket;
}

// A pseudo-terminal whose output Ctrl-S would stop: tcflow does what the line discipline does
// for it. Without line feed translation, so that the reader gets the very bytes written.
Console Terminal() {
  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(master.valid());
  EXPECT_EQ(::grantpt(master.get()), 0);
  EXPECT_EQ(::unlockpt(master.get()), 0);
  Fd slave(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(slave.valid());
  termios settings;
  ::tcgetattr(slave.get(), &settings);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(slave.get(), TCSANOW, &settings);
  Console terminal{"a terminal", std::move(slave), std::move(master)};
  const int tool = terminal.tool.get();
  terminal.stop = [tool] { ::tcflow(tool, TCOOFF); };
  terminal.go = [tool] { ::tcflow(tool, TCOON); };
  return terminal;
}

using MakeConsole = Console (*)();
const MakeConsole kWaitingConsoles[] = {Pipe, Socket, Terminal};

// Takes the stop that a case left pending, so that it does not end the test when the hold ends.
bool TookStop(HeldSignals& held) {
  bool took = false;
  for (int signal; (signal = held.TakePending()) != 0;) took = took || IsStopSignal(signal);
  return took;
}

TEST(WriteToConsole, WithAStopHeldEveryConsoleGetsTheBytesAsBefore) {
  // Each text in one write, as before, and the description the tool shares stays blocking.
  for (MakeConsole make : kWaitingConsoles) {
    Console console = make();
    SCOPED_TRACE(console.what);
    HeldSignals held = HoldStopSignals();
    EXPECT_FALSE(WriteToConsole(console.tool.get(), "[INFO] first \n", "output"));
    EXPECT_FALSE(WriteToConsole(console.tool.get(), "helm first\n", "output"));
    EXPECT_EQ(::fcntl(console.tool.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(Drain(console.reader.get()), "[INFO] first \nhelm first\n");
  }
}

TEST(WriteToConsole, AFileIsWrittenAtItsSharedPosition) {
  // Never opened anew: the text lands where the shared description stands, which it moves on.
  ScratchDir dir;
  const std::string path = dir / "log";
  const Fd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  ASSERT_EQ(::write(file.get(), "before\n", 7), 7);
  HeldSignals held = HoldStopSignals();
  EXPECT_FALSE(WriteToConsole(file.get(), "announced\n", "output"));
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 17);
  char text[32] = {};
  EXPECT_EQ(::pread(file.get(), text, sizeof text, 0), 17);
  EXPECT_STREQ(text, "before\nannounced\n");
  const Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  EXPECT_FALSE(WriteToConsole(null.get(), "announced\n", "output"));
}

TEST(WriteToConsole, WithoutAStopAConsoleThatTakesNothingIsWaitedFor) {
  for (MakeConsole make : kWaitingConsoles) {
    Console console = make();
    SCOPED_TRACE(console.what);
    HeldSignals held = HoldStopSignals();
    console.stop();
    std::string read;
    std::thread reader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      console.go();
      read = Drain(console.reader.get(), 300);
    });
    const auto start = Clock::now();
    EXPECT_FALSE(WriteToConsole(console.tool.get(), "[INFO] next \n", "output"));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    reader.join();
    EXPECT_EQ(read, "[INFO] next \n");
  }
}

TEST(WriteToConsole, AStopThatCameBeforeGivesUpAsSoonAsTheConsoleTakesNothing) {
  for (MakeConsole make : kWaitingConsoles) {
    Console console = make();
    SCOPED_TRACE(console.what);
    HeldSignals held = HoldStopSignals();
    console.stop();
    ::kill(::getpid(), SIGTERM);
    // A write that waited for good would hang the test: the console goes on after a while.
    std::atomic<bool> written = false;
    std::thread rescue([&] {
      const auto until = Clock::now() + std::chrono::seconds(3);
      while (!written && Clock::now() < until) std::this_thread::sleep_for(kTick);
      console.go();
      Drain(console.reader.get());
    });
    const auto start = Clock::now();
    EXPECT_TRUE(WriteToConsole(console.tool.get(), "[INFO] next \n", "output"));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    written = true;
    rescue.join();
    // Still there for whoever holds it.
    EXPECT_TRUE(TookStop(held));
  }
}

TEST(WriteToConsole, AStopDuringTheWaitLetsTheConsoleTakeTheRestWithinTheGracePeriod) {
  // The stop comes while the write waits, and the console goes on a little later: the text is
  // whole, and the stop waits for its holder.
  for (MakeConsole make : kWaitingConsoles) {
    Console console = make();
    SCOPED_TRACE(console.what);
    HeldSignals held = HoldStopSignals();
    console.stop();
    std::string read;
    // Started under the hold, so the stop waits in it too.
    std::thread reader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::kill(::getpid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      console.go();
      read = Drain(console.reader.get(), 300);
    });
    EXPECT_FALSE(WriteToConsole(console.tool.get(), "[INFO] next \n", "output"));
    reader.join();
    EXPECT_EQ(read, "[INFO] next \n");
    EXPECT_TRUE(TookStop(held));
  }
}

}  // namespace
}  // namespace sys
