#pragma once

#include <signal.h>

#include <initializer_list>

namespace sys {

// The set of `signals`, for holding a few by name in a test.
inline sigset_t SignalSet(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  return set;
}

}  // namespace sys
