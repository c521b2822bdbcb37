#pragma once

#include <signal.h>

namespace sys {

// Holds back `signals` for its lifetime: they are blocked in the calling thread, and so in every
// thread it starts meanwhile, so that one sent to the process waits, pending, until it is taken
// instead of acting. The previous mask comes back when this goes out of scope; a held signal
// still pending then acts at once, as if it had come just then.
class HeldSignals {
 public:
  explicit HeldSignals(const sigset_t& signals);
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // Takes one held signal that is pending, so that it will not act later; 0 when none is.
  int TakePending();

 private:
  sigset_t held_;
  sigset_t previous_;
};

}  // namespace sys
