#include "pips/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "sys/fd.h"
#include "sys/thread.h"

namespace pips {
namespace {

// As much as a pipe may hold; splice moves what is there and returns, like read.
constexpr size_t kSpliceSize = 1 << 20;

// What the thread that relays standard error is given.
struct ErrorStreamJob {
  Route route;
  int stop;
};

void* RelayErrorStream(void* arg) {
  const ErrorStreamJob* job = static_cast<const ErrorStreamJob*>(arg);
  Relay(job->route, job->stop);
  return nullptr;
}

// Waits until `in` has something to read, or has ended; false when `stop` came first. Without a
// stop, or with nothing to wait with, the read itself waits, as it would anyway.
bool AwaitInput(int in, int stop) {
  if (stop < 0) return true;
  pollfd fds[2] = {{in, POLLIN, 0}, {stop, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return true;
  }
  return fds[1].revents == 0;
}

// Both streams on this thread, for when no second thread can be had: whichever stream has data
// is served, so the child is never left blocked on a full pipe.
void RelayByPolling(const Route& out, const Route& err, int stop) {
  const Route* routes[2] = {&out, &err};
  pollfd fds[3] = {{out.in, POLLIN, 0}, {err.in, POLLIN, 0}, {stop, POLLIN, 0}};
  bool open[2] = {true, true};
  int live = 2;
  while (live > 0) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[2].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!RelayPiece(*routes[i], &open[i])) {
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

bool RelayPiece(const Route& route, bool* out_open) {
  ssize_t got;
  do {
    got = ::read(route.in, route.buffer, kRelayBufferSize);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  if (*out_open) {
    *out_open = !sys::WriteAll(route.out, std::string_view(route.buffer, static_cast<size_t>(got)),
                               "output");
  }
  return true;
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
    if (!AwaitInput(route.in, stop)) return;
    const ssize_t moved =
        ::splice(route.in, nullptr, route.out, nullptr, kSpliceSize, SPLICE_F_MOVE);
    if (moved > 0) continue;
    if (moved == 0) return;
    if (errno == EINTR) continue;
    break;
  }
  // A failed splice moved nothing; if it was the output that failed, the first write fails too
  // and the rest is drained.
  bool out_open = true;
  while (AwaitInput(route.in, stop) && RelayPiece(route, &out_open)) {
  }
}

void RelayBoth(const Route& out, const Route& err, int stop) {
  ErrorStreamJob error_job{err, stop};
  pthread_t error_task;
  if (!sys::StartThread(&error_task, RelayErrorStream, &error_job)) {
    RelayByPolling(out, err, stop);
    return;
  }
  Relay(out, stop);
  pthread_join(error_task, nullptr);
}

}  // namespace pips
