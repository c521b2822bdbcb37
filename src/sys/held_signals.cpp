#include "sys/held_signals.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace sys {

HeldSignals::HeldSignals(const sigset_t& signals) : held_(signals) {
  pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int HeldSignals::TakePending() {
  const timespec now = {0, 0};
  int signal;
  do {
    signal = sigtimedwait(&held_, nullptr, &now);
  } while (signal < 0 && errno == EINTR);
  return signal > 0 ? signal : 0;
}

}  // namespace sys
