#include "sys/console_write.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "sys/fd.h"
#include "sys/grace_period.h"
#include "sys/signal_policy.h"

namespace sys {
namespace {

using Clock = std::chrono::steady_clock;

// True when one of `signals` is a member of `set`.
bool AnyOf(const sigset_t& signals, const sigset_t& set) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&signals, signal) == 1 && sigismember(&set, signal) == 1) return true;
  }
  return false;
}

bool StopsHeld() {
  sigset_t blocked;
  return pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && AnyOf(StopSignals(), blocked);
}

bool StopPending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && AnyOf(StopSignals(), pending);
}

// Where the bytes go, and how to write there without waiting.
struct Target {
  int fd = -1;
  bool socket = false;  // sent with MSG_DONTWAIT, which leaves the description as it is
  Fd own;               // a description of the tool's own, non-blocking
};

// A way to write to `fd` that never waits, for a console that may take nothing: a socket takes
// sends that do not wait; a terminal or a pipe is opened anew, non-blocking, through /proc, so
// that the description the tool shares with the terminal's other programs or with its caller
// stays as it is. False for what never waits (a file, /dev/null), for a descriptor not open for
// writing, and where no description of the tool's own can be had (no /proc, a terminal the tool
// may not open itself, a pipe whose reader has gone): the write then waits as it always has.
bool NonBlockingTarget(int fd, Target* target) {
  struct stat shared;
  if (::fstat(fd, &shared) != 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  target->fd = fd;
  if (S_ISSOCK(shared.st_mode)) {
    target->socket = true;
    return true;
  }
  if (!S_ISFIFO(shared.st_mode) && !(S_ISCHR(shared.st_mode) && ::isatty(fd) == 1)) return false;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  target->own.reset(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Only ever the very file `fd` writes to, whatever stands at /proc.
  struct stat own;
  if (!target->own.valid() || ::fstat(target->own.get(), &own) != 0 ||
      own.st_dev != shared.st_dev || own.st_ino != shared.st_ino) {
    return false;
  }
  target->fd = target->own.get();
  return true;
}

ssize_t WriteSome(const Target& target, std::string_view data) {
  if (target.socket) return ::send(target.fd, data.data(), data.size(), MSG_DONTWAIT);
  return ::write(target.fd, data.data(), data.size());
}

// Milliseconds until `deadline` for poll: -1 for none, 0 once it has passed.
int TimeoutUntil(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Error WriteToConsole(int fd, std::string_view data, std::string_view path) {
  Target target;
  if (data.empty() || !StopsHeld() || !NonBlockingTarget(fd, &target)) {
    return WriteAll(fd, data, path);
  }
  // A stop that came before this write ends the run once it is done: it waits for nobody.
  std::optional<Clock::time_point> gives_up;
  if (StopPending()) gives_up = Clock::now();
  // Made the first time the console takes nothing, to wake on a stop meanwhile; without a
  // descriptor for it, the stop is looked for every 100 ms instead.
  Fd stops;
  bool waited = false;
  bool was_ready = false;
  while (!data.empty()) {
    const ssize_t n = WriteSome(target, data);
    if (n >= 0) {
      data.remove_prefix(static_cast<size_t>(n));
      was_ready = false;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return ErrorText("write", path, errno);
    if (gives_up && Clock::now() >= *gives_up) {
      return std::string("write ") + std::string(path) +
             ": given up, a stop came and nothing took it";
    }
    // A terminal may call itself ready with room for less than a translated line feed.
    if (was_ready) ::poll(nullptr, 0, 10);
    if (!waited) {
      waited = true;
      const sigset_t watched = StopSignals();
      stops.reset(::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC));
    }
    int timeout = TimeoutUntil(gives_up);
    if (!stops.valid() && (timeout < 0 || timeout > 100)) timeout = 100;
    // Once a stop has come the descriptor stays readable: from then on only the console counts.
    pollfd fds[2] = {{target.fd, POLLOUT, 0}, {gives_up ? -1 : stops.get(), POLLIN, 0}};
    // Short of memory for a moment: the next round waits a little instead.
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) ::poll(nullptr, 0, 10);
    was_ready = fds[0].revents != 0;
    // The signal descriptor only wakes the wait; the stop stays pending for whoever holds it.
    if (!gives_up && StopPending()) gives_up = Clock::now() + kStopGracePeriod;
  }
  return {};
}

}  // namespace sys
