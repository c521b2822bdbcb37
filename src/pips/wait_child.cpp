#include "pips/wait_child.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>

#include "pips/relay.h"
#include "sys/adopted.h"
#include "sys/fd.h"
#include "sys/signal_policy.h"
#include "sys/thread.h"

namespace pips {
namespace {

using Clock = std::chrono::steady_clock;

// How long, once a stopped line's child has ended, whatever it left holding its streams may go on
// writing to them. Without a stop the run waits for every holder, however long.
constexpr auto kGracePeriod = std::chrono::seconds(10);

struct BothStreamsJob {
  Route out;
  Route err;
  int stop;  // an eventfd: readable once the relays are to give up
  int done;  // an eventfd, counted up once both streams have ended or the relays gave up
};

// Makes `eventfd` readable, for whoever polls it.
void Notify(int eventfd) {
  const uint64_t one = 1;
  ssize_t written;
  do {
    written = ::write(eventfd, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
}

void* RelayBothStreams(void* arg) {
  const BothStreamsJob* job = static_cast<const BothStreamsJob*>(arg);
  RelayBoth(job->out, job->err, job->stop);
  Notify(job->done);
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

// Milliseconds until `deadline` for poll: -1 for none, 0 once it has passed.
int TimeoutUntil(const Clock::time_point* deadline) {
  if (deadline == nullptr) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Ending RelayAndWait(sys::Child& child, int stdout_in, int out, int stderr_in, int err) {
  Ending ending;
  sigset_t watched = sys::StopSignals();
  // Only to wake up when a child ends: the line's own is reaped below, by its process ID.
  sigaddset(&watched, SIGCHLD);
  sys::Fd signals(::signalfd(-1, &watched, SFD_CLOEXEC));
  sys::Fd done(::eventfd(0, EFD_CLOEXEC));
  sys::Fd stop(::eventfd(0, EFD_CLOEXEC));

  // The buffers come before any thread, from the heap, so that the relay threads need only a
  // small stack. Static storage when even that cannot be had: then no relay thread starts and
  // only this one uses it.
  static char fallback[2][kRelayBufferSize];
  std::unique_ptr<char[]> buffers(new (std::nothrow) char[2 * kRelayBufferSize]);
  BothStreamsJob job{{stdout_in, out, buffers ? buffers.get() : fallback[0]},
                     {stderr_in, err, buffers ? buffers.get() + kRelayBufferSize : fallback[1]},
                     stop.get(),
                     done.get()};

  // The streams get a thread of their own, so that this one is free to pass signals on however
  // long a write to a slow console takes. Without one, this thread serves the streams and the
  // signals together.
  pthread_t relay;
  bool relaying =
      buffers && done.valid() && stop.valid() && sys::StartThread(&relay, RelayBothStreams, &job);
  const Route* routes[2] = {&job.out, &job.err};
  bool out_open[2] = {true, true};
  pollfd fds[4] = {{signals.get(), POLLIN, 0},
                   {relaying ? done.get() : -1, POLLIN, 0},
                   {relaying ? -1 : stdout_in, POLLIN, 0},
                   {relaying ? -1 : stderr_in, POLLIN, 0}};
  bool streams_open = true;
  bool ended = false;
  Clock::time_point grace_ends;
  bool in_grace = false;

  for (;;) {
    if (!ended) ended = child.Ended();
    // Without a signal to wake on, the end of the streams is as far as watching goes.
    if (!streams_open && (ended || !signals.valid())) break;
    if (ended && ending.stop_signal != 0 && !in_grace) {
      // The child has gone but the streams are still held: by what it left running, which the
      // stop is meant for too.
      in_grace = true;
      grace_ends = Clock::now() + kGracePeriod;
      sys::SignalChildrenBut(child.pid(), ending.stop_signal);
    }
    if (in_grace && Clock::now() >= grace_ends) break;

    if (::poll(fds, 4, TimeoutUntil(in_grace ? &grace_ends : nullptr)) < 0) {
      if (errno == EINTR) continue;
      // Nothing left to watch with: let the relays finish, and wait as a run without signals.
      if (relaying) pthread_join(relay, nullptr);
      relaying = false;
      streams_open = false;
      break;
    }
    if (fds[1].revents != 0) {
      pthread_join(relay, nullptr);
      relaying = false;
      streams_open = false;
      fds[1].fd = -1;
    }
    for (int i = 0; i < 2; ++i) {
      pollfd& stream = fds[2 + i];
      if (stream.fd < 0 || stream.revents == 0) continue;
      if (!RelayPiece(*routes[i], &out_open[i])) stream.fd = -1;
      streams_open = fds[2].fd >= 0 || fds[3].fd >= 0;
    }
    if (fds[0].revents != 0) {
      const int signal = NextSignal(signals.get());
      if (sys::IsStopSignal(signal)) {
        if (ending.stop_signal == 0) ending.stop_signal = signal;
        child.Signal(signal);
        if (in_grace) sys::SignalChildrenBut(child.pid(), signal);
      }
    }
  }

  if (relaying) {
    // Closing the streams would not wake a relay that waits in read or splice: the notice does.
    Notify(stop.get());
    pthread_join(relay, nullptr);
  }
  ending.failure = child.Wait(&ending.status);
  return ending;
}

}  // namespace pips
