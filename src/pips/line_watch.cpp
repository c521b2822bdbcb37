#include "pips/line_watch.h"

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
#include <optional>

#include "pips/relay.h"
#include "sys/adopted.h"
#include "sys/fd.h"
#include "sys/grace_period.h"
#include "sys/signal_policy.h"
#include "sys/thread.h"

namespace pips {
namespace {

using Clock = std::chrono::steady_clock;

// How long, once a stopped line's child has ended, whatever it left holding its streams may go on
// writing to them. Without a stop the run waits for every holder, however long.
constexpr auto kGracePeriod = sys::kStopGracePeriod;

// How often a relay that is to give up is woken: a wake that lands just before the relay enters
// its write is lost, so it is sent again until the relay is done.
constexpr int kWakeEveryMs = 100;

// The room of each stream where its data passes through the tool. Static, since one line runs at
// a time: storage that is there from the start cannot fail to be had, as the heap can under a
// memory limit, and it does not sit on a relay thread's small stack.
char buffers[2][kRelayBufferSize];

// What the thread that relays one stream is given.
struct StreamJob {
  Route route;
  int stop;  // an eventfd: readable once the relays are to give up
  int done;  // an eventfd, made readable once the stream has ended or its relay gave up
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

void* RelayStream(void* arg) {
  const StreamJob* job = static_cast<const StreamJob*>(arg);
  job->threads->Enter();
  Relay(job->route, job->stop);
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
int TimeoutUntil(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Wakes the calling thread with sys::RelayWakeSignal() every kWakeEveryMs for as long as it
// lives, for when that thread relays a stream itself: a write that a console does not take is
// then cut short now and then, and the watch goes on meanwhile. Without a timer to be had, such a
// write waits for the console.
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
    sys::AcceptRelayWake();
  }
  ~Ticker() {
    if (!armed_) return;
    ::timer_delete(timer_);
    sys::BlockRelayWake();
    // A tick may still wait; it has nothing left to wake.
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, sys::RelayWakeSignal());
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

// One line's watch. Each output stream is relayed by a thread of its own; a stream for which no
// thread can be had (RLIMIT_NPROC, a container's pids limit, no descriptor left for its eventfd)
// is relayed by the watch itself, between its other work. Meanwhile the watch passes signals on,
// collects the child as soon as it ends, reaps the other children that end, and runs the grace
// period that follows a stop or an interrupt once the child has gone.
class LineWatch {
 public:
  LineWatch(sys::Child& child, const LineStreams& streams, const sys::LineMark& mark)
      : child_(child), mark_(mark), signals_(streams.signals) {
    const int ins[2] = {streams.stdout_in, streams.stderr_in};
    const int outs[2] = {streams.out, streams.err};
    for (int i = 0; i < 2; ++i) {
      Stream& stream = streams_[i];
      stream.job = {{ins[i], outs[i], buffers[i]}, stop_.get(), stream.done.get(), &threads_};
      // The watch is free to pass signals on however long a write to a slow console takes only
      // while the stream has a thread of its own.
      if (stop_.valid() && stream.done.valid()) {
        stream.job.route.on_cut_short = [this] { return give_up_.load(); };
        if (sys::StartThread(&stream.thread, RelayStream, &stream.job)) stream.relayed = kByThread;
      }
      if (stream.relayed == kHere) {
        // Relayed here, a write cut short by a tick watches on before it goes on.
        stream.job.route.on_cut_short = [this] { return Watch(); };
      }
    }
  }
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  Ending Run() {
    std::optional<Ticker> ticker;
    if (streams_[0].relayed == kHere || streams_[1].relayed == kHere) ticker.emplace();
    while (!Watch()) {
      // The signals, then each stream: its thread's `done`, or its input when relayed here.
      pollfd fds[3] = {{signals_, POLLIN, 0}, PollOf(streams_[0]), PollOf(streams_[1])};
      if (::poll(fds, 3, TimeoutUntil(grace_ends_)) < 0) {
        // Short of memory for a moment: watch on after a pause, since the child may be waiting
        // for its output to be taken.
        if (errno != EINTR) ::poll(nullptr, 0, 10);
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[1 + i].revents != 0) Serve(streams_[i]);
      }
    }
    GiveUpRelays();
    // The watch ends only once the child has been collected; should that ever fail, wait here.
    if (phase_ == Phase::kChildRuns) ending_.failure = child_.Wait(&ending_.status);
    return ending_;
  }

 private:
  // Where the watch stands, apart from its streams, which end on their own account.
  enum class Phase {
    kChildRuns,  // the line's child runs, or has ended but is not collected yet
    kDraining,   // collected; whatever still holds its streams may take as long as it likes
    kGrace,      // collected after a stop or an interrupt; the holders get until grace_ends_
  };
  // Who relays a stream.
  enum Relayed {
    kByThread,  // a thread of its own, which says on `done` when it is over
    kHere,      // this watch, one piece at a time
    kEnded,
  };
  struct Stream {
    StreamJob job;
    sys::Fd done{::eventfd(0, EFD_CLOEXEC)};
    pthread_t thread = {};
    Relayed relayed = kHere;
    bool out_open = true;  // relayed here: false once a write to the console failed
  };

  static pollfd PollOf(const Stream& stream) {
    switch (stream.relayed) {
      case kByThread:
        return {stream.done.get(), POLLIN, 0};
      case kHere:
        return {stream.job.route.in, POLLIN, 0};
      case kEnded:
        break;
    }
    return {-1, 0, 0};
  }

  bool StreamsEnded() const {
    return streams_[0].relayed == kEnded && streams_[1].relayed == kEnded;
  }

  // One round of watching without serving the streams: the signals that came and the children
  // that ended. True once the watch is over.
  bool Watch() {
    for (signalfd_siginfo info; NextSignal(signals_, &info);) {
      ActOn(static_cast<int>(info.ssi_signo), info.ssi_code);
    }
    Reap();
    return Over();
  }

  // The watch is over once the child has been collected and its streams have ended, or once the
  // grace period has run out.
  bool Over() const {
    if (phase_ == Phase::kChildRuns) return false;
    if (StreamsEnded()) return true;
    return phase_ == Phase::kGrace && Clock::now() >= *grace_ends_;
  }

  // Collects the line's own child as soon as it ends, and reaps every other child that has
  // ended, so that a line's short-lived orphans do not pile up as zombies.
  void Reap() {
    bool own_ended = false;
    sys::ReapEndedBut(child_.pid(), &own_ended);
    if (!own_ended) return;
    bool ended = false;
    ending_.failure = child_.TryWait(&ended, &ending_.status);
    ChildCollected();
    // What the child left may have ended at the same moment.
    sys::ReapEndedBut(child_.pid(), &own_ended);
  }

  // With its streams still held, by what the child left running, a stop or an interrupt that
  // came gives the holders the grace period, and a stop is meant for them too; an interrupt
  // reached them when it came, from the terminal or passed on by the tool.
  void ChildCollected() {
    if (ending_.stop_signal == 0 && ending_.interrupt == 0) {
      phase_ = Phase::kDraining;
      return;
    }
    StartGrace();
    if (ending_.stop_signal != 0 && !StreamsEnded()) StopLeftBehind(ending_.stop_signal);
  }

  void StartGrace() {
    phase_ = Phase::kGrace;
    grace_ends_ = Clock::now() + kGracePeriod;
  }

  void ActOn(int signal, int code) {
    switch (sys::ActionFor(signal, code)) {
      case sys::LineSignalAction::kNone:
        return;
      case sys::LineSignalAction::kStop:
        if (ending_.stop_signal == 0) ending_.stop_signal = signal;
        child_.Signal(signal);
        if (phase_ == Phase::kDraining) StartGrace();
        // Once the child has gone, a stop reaches what it left at once, a further one too.
        if (phase_ == Phase::kGrace) StopLeftBehind(signal);
        return;
      case sys::LineSignalAction::kInterruptPassOn:
        child_.Signal(signal);
        // Behind a wrapper that does not exec, the child is the wrapper, and a shell that waits
        // for a command drops the interrupt: the rest of the line has it from here. Without
        // pidfds, or with a /proc that is not the tool's own, it has none.
        static_cast<void>(sys::SignalLine(child_.pid(), mark_, signal));
        [[fallthrough]];
      case sys::LineSignalAction::kInterrupt:
        if (ending_.interrupt == 0) ending_.interrupt = signal;
        if (phase_ == Phase::kDraining) StartGrace();
        return;
    }
  }

  void StopLeftBehind(int signal) {
    if (!sys::SignalLeftBehind(child_.pid(), mark_, signal)) ending_.left_unreached = true;
  }

  // Serves a stream that poll found ready: its thread has ended, or it has data for this watch
  // to relay.
  void Serve(Stream& stream) {
    if (stream.relayed == kByThread) {
      pthread_join(stream.thread, nullptr);
    } else if (RelayPiece(stream.job.route, &stream.out_open)) {
      return;
    }
    stream.relayed = kEnded;
  }

  // Ends the relay threads whatever they wait for: input that still comes, or a console that
  // takes nothing.
  void GiveUpRelays() {
    give_up_.store(true);
    // Closing the streams would not wake a relay that waits in read or splice: the notice does.
    if (stop_.valid()) Notify(stop_.get());
    for (Stream& stream : streams_) {
      if (stream.relayed != kByThread) continue;
      pollfd done = {stream.done.get(), POLLIN, 0};
      do {
        threads_.Wake();
      } while (::poll(&done, 1, kWakeEveryMs) <= 0);
      pthread_join(stream.thread, nullptr);
      stream.relayed = kEnded;
    }
  }

  sys::Child& child_;
  const sys::LineMark& mark_;
  const int signals_;
  Ending ending_;
  Phase phase_ = Phase::kChildRuns;
  std::optional<Clock::time_point> grace_ends_;  // set in kGrace
  RelayThreads threads_;
  std::atomic<bool> give_up_ = false;
  Stream streams_[2];
  // After the streams' own eventfds: with a descriptor short, neither stream gets a thread.
  sys::Fd stop_{::eventfd(0, EFD_CLOEXEC)};
};

}  // namespace

Ending RelayAndWait(sys::Child& child, const LineStreams& streams, const sys::LineMark& mark) {
  return LineWatch(child, streams, mark).Run();
}

}  // namespace pips
