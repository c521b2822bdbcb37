#include "pips/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "sys/fd.h"

namespace pips {
namespace {

constexpr size_t kBufferSize = 256 * 1024;
// As much as a pipe may hold; splice moves what is there and returns, like read.
constexpr size_t kSpliceSize = 1 << 20;

struct RelayEnds {
  int in;
  int out;
};

void* RelayTask(void* arg) {
  const RelayEnds* ends = static_cast<const RelayEnds*>(arg);
  Relay(ends->in, ends->out);
  return nullptr;
}

// One piece from `in` to `out`; false once `in` has ended.
bool Pass(int in, int out, bool* out_open, char* buffer) {
  ssize_t got;
  do {
    got = ::read(in, buffer, kBufferSize);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  if (*out_open) {
    *out_open = !sys::WriteAll(out, std::string_view(buffer, static_cast<size_t>(got)), "output");
  }
  return true;
}

// Both streams on this thread, for when no second thread can be had: whichever stream has data
// is served, so the child is never left blocked on a full pipe.
void RelayByPolling(int stdout_in, int out, int stderr_in, int err) {
  // Static: this path runs only when no thread could be started, that is when memory is short, so
  // it must not need a large stack frame or an allocation of its own; one thread uses it at a time.
  static char buffer[kBufferSize];
  pollfd fds[2] = {{stdout_in, POLLIN, 0}, {stderr_in, POLLIN, 0}};
  const int sinks[2] = {out, err};
  bool open[2] = {true, true};
  int live = 2;
  while (live > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!Pass(fds[i].fd, sinks[i], &open[i], buffer)) {
        fds[i].fd = -1;
        --live;
      }
    }
  }
}

}  // namespace

void WidenPipe(int fd) {
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  if (size > 0 && static_cast<size_t>(size) < kSpliceSize) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kSpliceSize));
  }
}

void Relay(int in, int out) {
  // Moving the pages from pipe to pipe in the kernel spares two copies through this process.
  // Only into a pipe or a socket, though: a splice into a file takes the file's position when it
  // starts waiting for data and puts it back when it ends, so one waiting on Helm's quiet stream
  // would rewind a file that the other stream (2>&1) or this tool wrote meanwhile. Into anything
  // else the bytes go through a buffer here, with writes that move the position as they go.
  struct stat target;
  const bool spliceable =
      ::fstat(out, &target) == 0 && (S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode));
  if (spliceable) WidenPipe(out);
  while (spliceable) {
    const ssize_t moved = ::splice(in, nullptr, out, nullptr, kSpliceSize, SPLICE_F_MOVE);
    if (moved > 0) continue;
    if (moved == 0) return;
    if (errno == EINTR) continue;
    break;
  }
  char buffer[kBufferSize];
  // A failed splice moved nothing; if it was `out` that failed, the first write fails too and
  // the rest is drained.
  bool out_open = true;
  while (Pass(in, out, &out_open, buffer)) {
  }
}

void RelayBoth(int stdout_in, int out, int stderr_in, int err) {
  RelayEnds error_ends{stderr_in, err};
  // pthread_create rather than std::thread: a thread that cannot be had is a value to act on here
  // (relay both streams on this thread), not an exception.
  pthread_t error_task;
  if (pthread_create(&error_task, nullptr, RelayTask, &error_ends) != 0) {
    RelayByPolling(stdout_in, out, stderr_in, err);
    return;
  }
  Relay(stdout_in, out);
  pthread_join(error_task, nullptr);
}

}  // namespace pips
