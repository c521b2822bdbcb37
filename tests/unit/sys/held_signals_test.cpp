#include "sys/held_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "signal_set.h"

namespace sys {
namespace {

volatile sig_atomic_t delivered = 0;

void Count(int) { delivered = delivered + 1; }

TEST(HeldSignals, SignalWaitsUntilTheHoldEnds) {
  struct sigaction count = {}, old = {};
  count.sa_handler = Count;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &count, &old), 0);
  delivered = 0;
  {
    const HeldSignals block(SignalSet({SIGINT, SIGHUP}));
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(delivered, 0);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGHUP), 1);
  }
  EXPECT_EQ(delivered, 1);
  // The mask is as it was: the next one arrives at once.
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(delivered, 2);
  sigaction(SIGHUP, &old, nullptr);
}

}  // namespace
}  // namespace sys
