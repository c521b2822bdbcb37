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

// One line's watch: the streams relayed on a thread of their own (or here, without one), the
// stop signals passed on, and the grace period that follows a stop once the child has gone.
class LineWatch {
 public:
  LineWatch(sys::Child& child, int stdout_in, int out, int stderr_in, int err)
      : child_(child),
        buffers_(new (std::nothrow) char[2 * kRelayBufferSize]),
        job_{{stdout_in, out, buffers_ ? buffers_.get() : fallback_[0]},
             {stderr_in, err, buffers_ ? buffers_.get() + kRelayBufferSize : fallback_[1]},
             stop_.get(),
             done_.get()} {
    sigset_t watched = sys::StopSignals();
    // Only to wake up when a child ends: the line's own is reaped by its process ID.
    sigaddset(&watched, SIGCHLD);
    signals_.reset(::signalfd(-1, &watched, SFD_CLOEXEC));
    // The streams get a thread of their own, so that this one is free to pass signals on however
    // long a write to a slow console takes. Without one, this thread serves the streams and the
    // signals together.
    relaying_ = buffers_ && done_.valid() && stop_.valid() &&
                sys::StartThread(&relay_, RelayBothStreams, &job_);
    fds_[0] = {signals_.get(), POLLIN, 0};
    fds_[1] = {relaying_ ? done_.get() : -1, POLLIN, 0};
    fds_[2] = {relaying_ ? -1 : stdout_in, POLLIN, 0};
    fds_[3] = {relaying_ ? -1 : stderr_in, POLLIN, 0};
  }
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  Ending Run() {
    while (!Over()) {
      if (::poll(fds_, 4, TimeoutUntil(in_grace_ ? &grace_ends_ : nullptr)) < 0) {
        if (errno == EINTR) continue;
        // Nothing left to watch with: let the relays finish, and wait as a run without signals.
        JoinRelays();
        break;
      }
      if (fds_[1].revents != 0) JoinRelays();
      ServeStreams();
      if (fds_[0].revents != 0) PassOn(NextSignal(signals_.get()));
    }
    if (relaying_) {
      // Closing the streams would not wake a relay that waits in read or splice: the notice does.
      Notify(stop_.get());
      pthread_join(relay_, nullptr);
    }
    ending_.failure = child_.Wait(&ending_.status);
    return ending_;
  }

 private:
  // True once the watch is over: the streams have ended and the child with them, or the grace
  // period after a stop has run out. Starts that grace period when it is due.
  bool Over() {
    if (!ended_) ended_ = child_.Ended();
    // Without a signal to wake on, the end of the streams is as far as watching goes.
    if (!streams_open_ && (ended_ || !signals_.valid())) return true;
    if (ended_ && ending_.stop_signal != 0 && !in_grace_) {
      // The child has gone but the streams are still held: by what it left running, which the
      // stop is meant for too.
      in_grace_ = true;
      grace_ends_ = Clock::now() + kGracePeriod;
      sys::SignalChildrenBut(child_.pid(), ending_.stop_signal);
    }
    return in_grace_ && Clock::now() >= grace_ends_;
  }

  void JoinRelays() {
    if (relaying_) pthread_join(relay_, nullptr);
    relaying_ = false;
    streams_open_ = false;
    fds_[1].fd = -1;
  }

  // Without a relay thread: one piece of each stream that has data.
  void ServeStreams() {
    const Route* routes[2] = {&job_.out, &job_.err};
    for (int i = 0; i < 2; ++i) {
      pollfd& stream = fds_[2 + i];
      if (stream.fd < 0 || stream.revents == 0) continue;
      if (!RelayPiece(*routes[i], &out_open_[i])) stream.fd = -1;
      streams_open_ = fds_[2].fd >= 0 || fds_[3].fd >= 0;
    }
  }

  void PassOn(int signal) {
    if (!sys::IsStopSignal(signal)) return;
    if (ending_.stop_signal == 0) ending_.stop_signal = signal;
    child_.Signal(signal);
    if (in_grace_) sys::SignalChildrenBut(child_.pid(), signal);
  }

  // Static storage for the buffers when not even the heap has room: then no relay thread starts
  // and only this one uses it.
  static char fallback_[2][kRelayBufferSize];

  sys::Child& child_;
  Ending ending_;
  sys::Fd signals_;
  sys::Fd done_{::eventfd(0, EFD_CLOEXEC)};
  sys::Fd stop_{::eventfd(0, EFD_CLOEXEC)};
  // Before any thread, from the heap, so that the relay threads need only a small stack.
  std::unique_ptr<char[]> buffers_;
  BothStreamsJob job_;
  pthread_t relay_ = {};
  bool relaying_ = false;
  pollfd fds_[4] = {};
  bool out_open_[2] = {true, true};
  bool streams_open_ = true;
  bool ended_ = false;
  bool in_grace_ = false;
  Clock::time_point grace_ends_;
};

char LineWatch::fallback_[2][kRelayBufferSize];

}  // namespace

Ending RelayAndWait(sys::Child& child, int stdout_in, int out, int stderr_in, int err) {
  return LineWatch(child, stdout_in, out, stderr_in, err).Run();
}

}  // namespace pips
