#include "pips/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "sys/signal_policy.h"

namespace pips {
namespace {

// As much as a pipe may hold; splice moves what is there and returns, like read.
constexpr size_t kSpliceSize = 1 << 20;

// Runs the route's hook for a call cut short; true when the relay is to end.
bool EndsWhenCutShort(const Route& route) { return route.on_cut_short && route.on_cut_short(); }

// Waits until `in` has something to read, or has ended; false when `stop` came first or the
// route has given up. Without a stop, or with nothing to wait with, the read itself waits, as it
// would anyway.
bool AwaitInput(const Route& route, int stop) {
  if (stop < 0) return true;
  pollfd fds[2] = {{route.in, POLLIN, 0}, {stop, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return true;
    if (EndsWhenCutShort(route)) return false;
  }
  return fds[1].revents == 0;
}

enum class Written { kAll, kFailed, kGivenUp };

// Writes all of `data` to the route's output, surviving signals, short writes and an output that
// its other user made non-blocking, until the route gives up.
Written WriteOut(const Route& route, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(route.out, data.data(), data.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Shared with a program that made it non-blocking: wait until it takes more.
        pollfd ready = {route.out, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return Written::kFailed;
      } else if (errno != EINTR) {
        return Written::kFailed;
      }
      if (EndsWhenCutShort(route)) return Written::kGivenUp;
      continue;
    }
    data.remove_prefix(static_cast<size_t>(n));
    if (!data.empty() && EndsWhenCutShort(route)) return Written::kGivenUp;
  }
  return Written::kAll;
}

}  // namespace

void WidenPipe(int fd) {
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  if (size > 0 && static_cast<size_t>(size) < kSpliceSize) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kSpliceSize));
  }
}

bool RelayPiece(const Route& route, bool* out_open) {
  ssize_t got;
  for (;;) {
    got = ::read(route.in, route.buffer, kRelayBufferSize);
    if (got >= 0 || errno != EINTR) break;
    if (EndsWhenCutShort(route)) return false;
  }
  if (got <= 0) return false;
  if (!*out_open) return true;
  switch (WriteOut(route, std::string_view(route.buffer, static_cast<size_t>(got)))) {
    case Written::kAll:
      return true;
    case Written::kFailed:
      *out_open = false;
      return true;
    case Written::kGivenUp:
      return false;
  }
  return false;
}

void Relay(const Route& route, int stop) {
  // Moving the pages from pipe to pipe in the kernel spares two copies through this process.
  // Only into a pipe or a socket, though: a splice into a file takes the file's position when it
  // starts waiting for data and puts it back when it ends, so one waiting on Helm's quiet stream
  // would rewind a file that the other stream (2>&1) or this tool wrote meanwhile. Into anything
  // else the bytes go through the buffer, with writes that move the position as they go.
  struct stat target;
  const bool spliceable =
      ::fstat(route.out, &target) == 0 && (S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode));
  if (spliceable) WidenPipe(route.out);
  while (spliceable) {
    if (!AwaitInput(route, stop)) return;
    const ssize_t moved =
        ::splice(route.in, nullptr, route.out, nullptr, kSpliceSize, SPLICE_F_MOVE);
    // Each splice moves what it can and returns; one cut short by the wake signal moved nothing.
    if (EndsWhenCutShort(route)) return;
    if (moved > 0) continue;
    if (moved == 0) return;
    if (errno == EINTR) continue;
    break;
  }
  // A failed splice moved nothing; if it was the output that failed, the first write fails too
  // and the rest is drained.
  bool out_open = true;
  while (AwaitInput(route, stop) && RelayPiece(route, &out_open)) {
  }
}

void RelayThreads::Enter() {
  sys::AcceptRelayWake();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (count_ < 2) threads_[count_++] = pthread_self();
}

void RelayThreads::Leave() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i) {
    if (pthread_equal(threads_[i], pthread_self()) != 0) threads_[i] = threads_[--count_];
  }
}

void RelayThreads::Wake() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i) pthread_kill(threads_[i], sys::RelayWakeSignal());
}

}  // namespace pips
