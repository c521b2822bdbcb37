#include "pips/wait_child.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "pips/relay.h"
#include "sys/fd.h"

namespace pips {
namespace {

struct Streams {
  int stdout_in;
  int out;
  int stderr_in;
  int err;
  int done;  // an eventfd, counted up once both streams have ended
};

void* RelayTask(void* arg) {
  const Streams* streams = static_cast<const Streams*>(arg);
  RelayBoth(streams->stdout_in, streams->out, streams->stderr_in, streams->err);
  const uint64_t one = 1;
  ssize_t written;
  do {
    written = ::write(streams->done, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
  return nullptr;
}

// Reads one signal that has come; 0 when there was none to read.
int NextSignal(int signals) {
  signalfd_siginfo info;
  ssize_t got;
  do {
    got = ::read(signals, &info, sizeof info);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace

Ending RelayAndWait(sys::Child& child, int stdout_in, int out, int stderr_in, int err) {
  Ending ending;
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGHUP);
  // Only to wake up when the child ends: it is reaped below, by its own process ID.
  sigaddset(&watched, SIGCHLD);
  sys::Fd signals(::signalfd(-1, &watched, SFD_CLOEXEC));
  sys::Fd done(::eventfd(0, EFD_CLOEXEC));

  // The streams get a thread of their own, so that this one is free to pass signals on however
  // long a write to a slow console takes.
  Streams streams{stdout_in, out, stderr_in, err, done.get()};
  pthread_t relay;
  bool relaying =
      signals.valid() && done.valid() && pthread_create(&relay, nullptr, RelayTask, &streams) == 0;
  if (!relaying) {
    // Without a thread or a descriptor to spare, signals that come meanwhile wait, held, until
    // the streams have ended.
    RelayBoth(stdout_in, out, stderr_in, err);
  }

  for (;;) {
    if (!relaying) {
      bool ended = false;
      ending.failure = child.TryWait(&ended, &ending.status);
      if (ended) break;
    }
    if (!signals.valid()) {
      ending.failure = child.Wait(&ending.status);
      break;
    }
    pollfd fds[2] = {{signals.get(), POLLIN, 0}, {relaying ? done.get() : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // Nothing left to watch with: wait the way a run without signals would.
      if (relaying) pthread_join(relay, nullptr);
      relaying = false;
      ending.failure = child.Wait(&ending.status);
      break;
    }
    if (fds[1].revents != 0) {
      pthread_join(relay, nullptr);
      relaying = false;
    }
    if (fds[0].revents != 0) {
      const int signal = NextSignal(signals.get());
      if (signal == SIGTERM || signal == SIGHUP) {
        if (ending.stop_signal == 0) ending.stop_signal = signal;
        child.Signal(signal);
      }
    }
  }
  return ending;
}

}  // namespace pips
