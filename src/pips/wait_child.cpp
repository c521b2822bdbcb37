#include "pips/wait_child.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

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

// How often a relay that is to give up is woken: a wake that lands just before the relay enters
// its write is lost, so it is sent again until the relay is done.
constexpr int kWakeEveryMs = 100;

struct BothStreamsJob {
  Route out;
  Route err;
  int stop;  // an eventfd: readable once the relays are to give up
  int done;  // an eventfd, counted up once both streams have ended or the relays gave up
  RelayThreads* threads;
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
  job->threads->Enter();
  RelayBoth(job->out, job->err, job->stop, job->threads);
  job->threads->Leave();
  Notify(job->done);
  return nullptr;
}

// Reads one signal that has come into `info`; false when none is there.
bool NextSignal(int signals, signalfd_siginfo* info) {
  ssize_t got;
  do {
    got = ::read(signals, info, sizeof *info);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof *info);
}

// Milliseconds until `deadline` for poll: -1 for none, 0 once it has passed.
int TimeoutUntil(const Clock::time_point* deadline) {
  if (deadline == nullptr) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Wakes the calling thread with RelayWakeSignal() every kWakeEveryMs for as long as it lives, for
// when that thread relays the streams itself: a write that a console does not take is then cut
// short now and then, and the watch goes on meanwhile. Without a timer to be had, such a write
// waits for the console.
class Ticker {
 public:
  Ticker() {
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = sys::RelayWakeSignal();
    event._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    armed_ = true;
    const timespec every = {0, kWakeEveryMs * 1000000L};
    const itimerspec ticks = {every, every};
    ::timer_settime(timer_, 0, &ticks, nullptr);
    AcceptWake();
  }
  ~Ticker() {
    if (!armed_) return;
    ::timer_delete(timer_);
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, sys::RelayWakeSignal());
    pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    // A tick may still wait; it has nothing left to wake.
    const timespec now = {0, 0};
    while (sigtimedwait(&wake, nullptr, &now) > 0) {
    }
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  timer_t timer_ = {};
  bool armed_ = false;
};

// One line's watch: the streams relayed on a thread of their own (or here, without one), the
// signals passed on, the adopted children reaped, and the grace period that follows a stop once
// the child has gone.
class LineWatch {
 public:
  LineWatch(sys::Child& child, const LineStreams& streams, const sys::EarlierChildren& earlier)
      : child_(child),
        child_pid_(child.pid()),
        earlier_(earlier),
        signals_(streams.signals),
        buffers_(new (std::nothrow) char[2 * kRelayBufferSize]),
        job_{{streams.stdout_in, streams.out, buffers_ ? buffers_.get() : fallback_[0]},
             {streams.stderr_in, streams.err,
              buffers_ ? buffers_.get() + kRelayBufferSize : fallback_[1]},
             stop_.get(),
             done_.get(),
             &threads_} {
    const auto given_up = [this] { return give_up_.load(); };
    job_.out.given_up = given_up;
    job_.err.given_up = given_up;
    // The streams get a thread of their own, so that this one is free to pass signals on however
    // long a write to a slow console takes. Without one, this thread serves the streams and the
    // signals together, watching on whenever a write is cut short.
    relaying_ = buffers_ && done_.valid() && stop_.valid() &&
                sys::StartThread(&relay_, RelayBothStreams, &job_);
    if (!relaying_) {
      const auto watch = [this] { return Watch(); };
      job_.out.given_up = watch;
      job_.err.given_up = watch;
    }
    fds_[0] = {signals_, POLLIN, 0};
    fds_[1] = {relaying_ ? done_.get() : -1, POLLIN, 0};
    fds_[2] = {relaying_ ? -1 : streams.stdout_in, POLLIN, 0};
    fds_[3] = {relaying_ ? -1 : streams.stderr_in, POLLIN, 0};
  }
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  Ending Run() {
    std::optional<Ticker> ticker;
    if (!relaying_) ticker.emplace();
    while (!Watch()) {
      if (::poll(fds_, 4, TimeoutUntil(in_grace_ ? &grace_ends_ : nullptr)) < 0) {
        // Short of memory for a moment: watch on after a pause, since the child may be waiting
        // for its output to be taken.
        if (errno != EINTR) ::poll(nullptr, 0, 10);
        continue;
      }
      if (fds_[1].revents != 0) JoinRelays();
      ServeStreams();
    }
    GiveUpRelays();
    // The watch ends only once the child has been collected; should that ever fail, wait here.
    if (!collected_) ending_.failure = child_.Wait(&ending_.status);
    return ending_;
  }

 private:
  // One round of watching without serving the streams: the signals that came, the children that
  // ended, the grace period. True once the watch is over.
  bool Watch() {
    for (signalfd_siginfo info; NextSignal(signals_, &info);) Take(info);
    Reap();
    return Over();
  }

  // True once the watch is over: the child has been collected and the streams have ended, or the
  // grace period after a stop or an interrupt has run out. Starts that grace period when it is due.
  bool Over() {
    if (collected_ && !streams_open_) return true;
    if (collected_ && (ending_.stop_signal != 0 || ending_.interrupt != 0) && !in_grace_) {
      // The child has gone but the streams are still held: by what it left running, which a
      // stop is meant for too. An interrupt reached them from the terminal, or was not for them.
      in_grace_ = true;
      grace_ends_ = Clock::now() + kGracePeriod;
      if (ending_.stop_signal != 0) StopLeftBehind(ending_.stop_signal);
    }
    return in_grace_ && Clock::now() >= grace_ends_;
  }

  // Collects the line's own child as soon as it ends and reaps every other child that has ended,
  // so that a line's short-lived orphans do not pile up as zombies.
  void Reap() {
    for (;;) {
      bool own_ended = false;
      sys::ReapEndedBut(child_.pid(), &own_ended);
      if (!own_ended) return;
      bool ended = false;
      ending_.failure = child_.TryWait(&ended, &ending_.status);
      collected_ = true;
    }
  }

  void Take(const signalfd_siginfo& info) {
    const int signal = static_cast<int>(info.ssi_signo);
    if (sys::IsStopSignal(signal)) {
      if (ending_.stop_signal == 0) ending_.stop_signal = signal;
      child_.Signal(signal);
      if (in_grace_) StopLeftBehind(signal);
    } else if (sys::IsInterruptSignal(signal)) {
      if (ending_.interrupt == 0) ending_.interrupt = signal;
      // From the terminal it went to the whole foreground group, the child included; sent to
      // the tool alone, it reaches the child only from here.
      if (info.ssi_code != SI_KERNEL) child_.Signal(signal);
    }
  }

  void StopLeftBehind(int signal) {
    if (!sys::SignalLeftBehind(child_pid_, earlier_, signal)) ending_.left_unreached = true;
  }

  void JoinRelays() {
    if (relaying_) pthread_join(relay_, nullptr);
    relaying_ = false;
    streams_open_ = false;
    fds_[1].fd = -1;
  }

  // Ends the relay thread whatever it waits for: input that still comes, or a console that takes
  // nothing.
  void GiveUpRelays() {
    if (!relaying_) return;
    give_up_.store(true);
    // Closing the streams would not wake a relay that waits in read or splice: the notice does.
    Notify(stop_.get());
    for (;;) {
      threads_.Wake();
      pollfd done = {done_.get(), POLLIN, 0};
      if (::poll(&done, 1, kWakeEveryMs) > 0) break;
    }
    JoinRelays();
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

  // Static storage for the buffers when not even the heap has room: then no relay thread starts
  // and only this one uses it.
  static char fallback_[2][kRelayBufferSize];

  sys::Child& child_;
  const pid_t child_pid_;
  const sys::EarlierChildren& earlier_;
  const int signals_;
  Ending ending_;
  sys::Fd done_{::eventfd(0, EFD_CLOEXEC)};
  sys::Fd stop_{::eventfd(0, EFD_CLOEXEC)};
  // Before any thread, from the heap, so that the relay threads need only a small stack.
  std::unique_ptr<char[]> buffers_;
  BothStreamsJob job_;
  RelayThreads threads_;
  std::atomic<bool> give_up_ = false;
  pthread_t relay_ = {};
  bool relaying_ = false;
  pollfd fds_[4] = {};
  bool out_open_[2] = {true, true};
  bool streams_open_ = true;
  bool collected_ = false;
  bool in_grace_ = false;
  Clock::time_point grace_ends_;
};

char LineWatch::fallback_[2][kRelayBufferSize];

}  // namespace

Ending RelayAndWait(sys::Child& child, const LineStreams& streams,
                    const sys::EarlierChildren& earlier) {
  return LineWatch(child, streams, earlier).Run();
}

}  // namespace pips
