#include "sys/signal_policy.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

namespace sys {
namespace {

// The policy reads the process's own dispositions once, so each case runs in a child process of
// its own, which first sets the dispositions a parent would leave (whatever other tests of this
// process set), and exits 0 when all held.
int Check(bool held) { return held ? 0 : 1; }

TEST(SignalPolicy, WhatWasIgnoredOnEntryStaysIgnoredAndNeverStopsARun) {
  EXPECT_EXIT(
      {
        for (int signal = 1; signal < 32; ++signal) ::signal(signal, SIG_DFL);
        for (int signal : {SIGHUP, SIGUSR1, SIGCHLD}) ::signal(signal, SIG_IGN);
        NoteSignalsOnEntry();
        const sigset_t stops = StopSignals();
        const sigset_t defaults = ChildDefaultSignals();
        struct sigaction child = {};
        sigaction(SIGCHLD, nullptr, &child);
        std::exit(Check(
            // nohup's SIGHUP neither stops the run nor reaches Helm at its default.
            sigismember(&stops, SIGTERM) == 1 && sigismember(&stops, SIGHUP) == 0 &&
            sigismember(&defaults, SIGHUP) == 0 && sigismember(&defaults, SIGUSR1) == 0 &&
            // Everything else starts at its default, SIGCHLD whatever the parent left.
            sigismember(&defaults, SIGTERM) == 1 && sigismember(&defaults, SIGPIPE) == 1 &&
            sigismember(&defaults, SIGCHLD) == 1 && child.sa_handler == SIG_DFL));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalPolicy, AnInterruptIgnoredOnEntryIsNoInterrupt) {
  // A command a script starts in the background has SIGINT and SIGQUIT ignored: Ctrl-C is not
  // for it, and the tool neither holds, passes on nor ends by an interrupt it never sees.
  EXPECT_EXIT(
      {
        for (int signal = 1; signal < 32; ++signal) ::signal(signal, SIG_DFL);
        ::signal(SIGINT, SIG_IGN);
        NoteSignalsOnEntry();
        const sigset_t interrupts = InterruptSignals();
        std::exit(Check(sigismember(&interrupts, SIGINT) == 0 &&
                        sigismember(&interrupts, SIGQUIT) == 1 && !IsInterruptSignal(SIGINT) &&
                        IsInterruptSignal(SIGQUIT) && !IsInterruptSignal(SIGTERM) &&
                        !IsStopSignal(SIGQUIT)));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalPolicy, NothingIgnoredOnEntryMeansBothStopSignalsAndEveryDefault) {
  EXPECT_EXIT(
      {
        for (int signal = 1; signal < 32; ++signal) ::signal(signal, SIG_DFL);
        NoteSignalsOnEntry();
        const sigset_t stops = StopSignals();
        const sigset_t defaults = ChildDefaultSignals();
        bool all_default = true;
        for (int signal = 1; signal < 32; ++signal) {
          if (signal != SIGKILL && signal != SIGSTOP && sigismember(&defaults, signal) != 1) {
            all_default = false;
          }
        }
        std::exit(Check(sigismember(&stops, SIGTERM) == 1 && sigismember(&stops, SIGHUP) == 1 &&
                        all_default));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sys
