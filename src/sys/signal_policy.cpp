#include "sys/signal_policy.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "sys/read_file.h"

namespace sys {
namespace {

// Written once, before a second thread exists; read only after.
sigset_t ignored_on_entry;
bool noted = false;
// Written once, before a second thread exists: the tool is process 1 of a PID namespace.
bool namespace_init = false;

// The "SigIgn:" mask of /proc/self/status, bit n - 1 for signal n: one read where asking for
// each signal's disposition would take one system call apiece, at every start. False when /proc
// cannot be read (a chroot without it).
bool ReadIgnoredMask(unsigned long long* mask) {
  std::string status;
  if (ReadSmallFile("/proc/self/status", &status)) return false;
  const size_t at = status.find("\nSigIgn:\t");
  if (at == std::string::npos) return false;
  const char* field = status.c_str() + at + 9;
  char* end = nullptr;
  *mask = std::strtoull(field, &end, 16);
  return end == field + 16;
}

}  // namespace

void NoteSignalsOnEntry() {
  sigemptyset(&ignored_on_entry);
  unsigned long long mask = 0;
  if (ReadIgnoredMask(&mask)) {
    for (int signal = 1; signal < NSIG && signal <= 64; ++signal) {
      if ((mask >> (signal - 1)) & 1) sigaddset(&ignored_on_entry, signal);
    }
  } else {
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction current = {};
      // The C library refuses the few real-time signals it keeps for itself; they count as not
      // ignored.
      if (sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
        sigaddset(&ignored_on_entry, signal);
      }
    }
  }
  sigdelset(&ignored_on_entry, SIGCHLD);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGCHLD, &fallback, nullptr);
  noted = true;
}

void IgnoreWriteFailureSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

// `signals`, less those ignored on entry.
sigset_t Unless(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) {
    if (!noted || sigismember(&ignored_on_entry, signal) != 1) sigaddset(&set, signal);
  }
  return set;
}

}  // namespace

sigset_t StopSignals() { return Unless({SIGTERM, SIGHUP}); }

bool IsStopSignal(int signal) {
  const sigset_t stops = StopSignals();
  return signal > 0 && sigismember(&stops, signal) == 1;
}

sigset_t InterruptSignals() { return Unless({SIGINT, SIGQUIT}); }

bool IsInterruptSignal(int signal) {
  const sigset_t interrupts = InterruptSignals();
  return signal > 0 && sigismember(&interrupts, signal) == 1;
}

void EndBySignal(int signal) {
  // As a namespace's init the raise would be dropped; an emulator that catches every signal for
  // its guest would raise it again on itself, be dropped too, and wait for ever.
  if (namespace_init) return;
  // An interrupt asked to stop, not to leave a core file behind (SIGQUIT's default would).
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

namespace {

// Stands in for the default action that the kernel withholds from a namespace's init: the tool
// ends as the signal would have ended it, with the status a shell shows for that. At once, with
// nothing undone: a question's read would otherwise be retried, and taking its EINTR for the end
// of input would run Helm on answers never given.
void EndAsNamespaceInit(int signal) { ::_exit(128 + signal); }

}  // namespace

void EndBySignalsAsNamespaceInit() {
  namespace_init = true;
  struct sigaction end = {};
  end.sa_handler = EndAsNamespaceInit;
  sigfillset(&end.sa_mask);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    if (IsStopSignal(signal) || IsInterruptSignal(signal)) sigaction(signal, &end, nullptr);
  }
}

int RelayWakeSignal() { return SIGRTMIN + 1; }

sigset_t LineSignals() {
  sigset_t line = StopSignals();
  const sigset_t interrupts = InterruptSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&interrupts, signal) == 1) sigaddset(&line, signal);
  }
  sigaddset(&line, SIGCHLD);
  return line;
}

LineSignalAction ActionFor(int signal, int code) {
  if (IsStopSignal(signal)) return LineSignalAction::kStop;
  if (!IsInterruptSignal(signal)) return LineSignalAction::kNone;
  // From the terminal it went to the whole foreground group, the child included; sent to the tool
  // alone, it reaches the child only if the tool passes it on.
  return code == SI_KERNEL ? LineSignalAction::kInterrupt : LineSignalAction::kInterruptPassOn;
}

HeldSignals HoldLineSignals() {
  sigset_t held = LineSignals();
  sigaddset(&held, RelayWakeSignal());
  return HeldSignals(held);
}

namespace {

void OnRelayWake(int) {}

void MaskRelayWake(int how) {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, RelayWakeSignal());
  pthread_sigmask(how, &wake, nullptr);
}

}  // namespace

RelayWakeHandler::RelayWakeHandler() {
  struct sigaction wake = {};
  wake.sa_handler = OnRelayWake;
  sigemptyset(&wake.sa_mask);
  sigaction(RelayWakeSignal(), &wake, &previous_);
}

RelayWakeHandler::~RelayWakeHandler() { sigaction(RelayWakeSignal(), &previous_, nullptr); }

void AcceptRelayWake() { MaskRelayWake(SIG_UNBLOCK); }

void BlockRelayWake() { MaskRelayWake(SIG_BLOCK); }

HeldSignals HoldStopSignals() { return HeldSignals(StopSignals()); }

HeldSignals HoldInterruptions() { return HeldSignals(Unless({SIGTERM, SIGHUP, SIGINT, SIGQUIT})); }

sigset_t ChildDefaultSignals() {
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  if (!noted) return defaults;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&ignored_on_entry, signal) == 1) sigdelset(&defaults, signal);
  }
  return defaults;
}

}  // namespace sys
