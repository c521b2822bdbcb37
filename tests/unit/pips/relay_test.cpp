#include "pips/relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "scratch_dir.h"
#include "sys/fd.h"

namespace pips {
namespace {

// 3 MiB that no run of equal bytes can fake: each 4-byte group holds its own offset.
std::string Pattern() {
  std::string data;
  for (uint32_t i = 0; data.size() < 3u << 20; ++i) data.append(reinterpret_cast<char*>(&i), 4);
  return data;
}

// Relays `data` from a pipe into `out` while another thread writes it.
void RelayFromPipe(const std::string& data, int out) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    static_cast<void>(sys::WriteAll(fds[1], data, "pipe"));
    ::close(fds[1]);
  });
  std::vector<char> buffer(kRelayBufferSize);
  Relay({fds[0], out, buffer.data()}, -1);
  writer.join();
  ::close(fds[0]);
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    all.append(buffer, static_cast<size_t>(got));
  return all;
}

// Every kind of console the tool may be given: where the kernel can splice and where it cannot.
TEST(Relay, EveryByteReachesEveryKindOfOutput) {
  const std::string data = Pattern();
  const ScratchDir dir;

  {  // a pipe, also one the reader made non-blocking
    for (bool nonblocking : {false, true}) {
      SCOPED_TRACE(nonblocking ? "non-blocking pipe" : "pipe");
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      if (nonblocking) ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
      std::string got;
      std::thread reader([&] { got = ReadAll(fds[0]); });
      RelayFromPipe(data, fds[1]);
      ::close(fds[1]);
      reader.join();
      ::close(fds[0]);
      EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
    }
  }
  for (int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
    SCOPED_TRACE(flags & O_APPEND ? "file opened for appending" : "regular file");
    const std::string path = dir / "out";
    std::filesystem::remove(path);
    sys::Fd file(::open(path.c_str(), flags, 0600));
    ASSERT_TRUE(file.valid());
    RelayFromPipe(data, file.get());
    const std::string content = ReadText(path);
    EXPECT_TRUE(content == data) << content.size() << " bytes";
  }
  {  // a terminal
    SCOPED_TRACE("terminal");
    int controller, terminal;
    ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    termios raw;
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);
    const std::string small = data.substr(0, 256 * 1024);
    std::string got;
    std::thread reader([&] {
      char buffer[65536];
      while (got.size() < small.size()) {
        const ssize_t n = ::read(controller, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
      }
    });
    RelayFromPipe(small, terminal);
    reader.join();
    ::close(terminal);
    ::close(controller);
    EXPECT_TRUE(got == small) << got.size() << " bytes";
  }
}

TEST(Relay, AClosedOutputStillDrainsTheInput) {
  signal(SIGPIPE, SIG_IGN);  // every write to the closed output fails with EPIPE instead
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // nobody reads
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const std::string data = Pattern();
  std::promise<bool> written;
  std::future<bool> all_written = written.get_future();
  std::thread writer([&] {
    written.set_value(!sys::WriteAll(in[1], data, "pipe"));
    ::close(in[1]);
  });
  std::promise<void> relayed;
  std::future<void> relay_done = relayed.get_future();
  std::vector<char> buffer(kRelayBufferSize);
  std::thread relay([&] {
    Relay({in[0], out[1], buffer.data()}, -1);
    relayed.set_value();
  });
  // A relay that gave up reading, whether it returned or hangs, leaves the writer blocked on a full
  // pipe: take the rest here so that both threads end and the failure is reported, not hung.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const bool relayed_in_time = relay_done.wait_until(deadline) == std::future_status::ready;
  const bool written_in_time = all_written.wait_until(deadline) == std::future_status::ready;
  if (!relayed_in_time || !written_in_time) ReadAll(in[0]);
  writer.join();
  relay.join();
  EXPECT_TRUE(relayed_in_time) << "the relay did not return once the input had ended";
  EXPECT_TRUE(written_in_time) << "the relay stopped reading once its output was gone";
  EXPECT_TRUE(all_written.get()) << "the writer could not hand over all its bytes";
  ::close(in[0]);
  ::close(out[1]);
}

}  // namespace
}  // namespace pips
