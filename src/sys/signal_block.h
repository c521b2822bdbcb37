#pragma once

#include <signal.h>

#include <initializer_list>

namespace sys {

// Holds back the given signals while it lives; one that arrives meanwhile stays pending and takes
// effect when the earlier mask is restored, after the work the block protects is cleaned up.
class SignalBlock {
 public:
  explicit SignalBlock(std::initializer_list<int> signals);
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
  ~SignalBlock();

 private:
  sigset_t old_;
};

}  // namespace sys
