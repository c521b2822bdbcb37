/*
 * Adds the signals to those already blocked, and on destruction restores the exact mask saved in
 * old_.
 */
#include "sys/signal_block.h"

namespace sys {

SignalBlock::SignalBlock(std::initializer_list<int> signals) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : signals) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_);
}

SignalBlock::~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace sys
