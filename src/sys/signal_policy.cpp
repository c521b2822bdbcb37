#include "sys/signal_policy.h"

#include <initializer_list>

namespace sys {
namespace {

// Written once, before a second thread exists; read only after.
sigset_t ignored_on_entry;
bool noted = false;

}  // namespace

void NoteSignalsOnEntry() {
  sigemptyset(&ignored_on_entry);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current = {};
    // The C library refuses the few real-time signals it keeps for itself; they count as not
    // ignored.
    if (sigaction(signal, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
      sigaddset(&ignored_on_entry, signal);
    }
  }
  sigdelset(&ignored_on_entry, SIGCHLD);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGCHLD, &fallback, nullptr);
  noted = true;
}

sigset_t StopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : {SIGTERM, SIGHUP}) {
    if (!noted || !sigismember(&ignored_on_entry, signal)) sigaddset(&stops, signal);
  }
  return stops;
}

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
