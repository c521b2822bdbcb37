#include "sys/signal_policy.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "signal_set.h"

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

TEST(SignalPolicy, WhatALineWatchDoesWithEachSignal) {
  // SIGHUP ignored on entry (nohup), SIGQUIT too (a background job): neither is read at all.
  EXPECT_EXIT(
      {
        for (int signal = 1; signal < 32; ++signal) ::signal(signal, SIG_DFL);
        for (int signal : {SIGHUP, SIGQUIT}) ::signal(signal, SIG_IGN);
        NoteSignalsOnEntry();
        const sigset_t line = LineSignals();
        using Action = LineSignalAction;
        std::exit(Check(
            sigismember(&line, SIGTERM) == 1 && sigismember(&line, SIGINT) == 1 &&
            sigismember(&line, SIGCHLD) == 1 && sigismember(&line, SIGHUP) == 0 &&
            sigismember(&line, SIGQUIT) == 0 && sigismember(&line, SIGPIPE) == 0 &&
            ActionFor(SIGTERM, SI_USER) == Action::kStop &&
            ActionFor(SIGTERM, SI_KERNEL) == Action::kStop &&
            // Ctrl-C reached the whole foreground group, Helm with it; a kill() only the tool.
            ActionFor(SIGINT, SI_KERNEL) == Action::kInterrupt &&
            ActionFor(SIGINT, SI_USER) == Action::kInterruptPassOn &&
            ActionFor(SIGINT, SI_QUEUE) == Action::kInterruptPassOn &&
            ActionFor(SIGCHLD, CLD_EXITED) == Action::kNone &&
            ActionFor(SIGHUP, SI_USER) == Action::kNone &&
            ActionFor(SIGQUIT, SI_KERNEL) == Action::kNone));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalPolicy, AsANamespaceInitEachSignalThatWouldEndTheToolExitsWith128PlusIt) {
  // The handlers stand in for the default actions that the kernel withholds from a PID
  // namespace's init; held, a signal waits as before and acts once let go. The tool's own end by
  // an interrupt after a line returns at once there, for main to exit with the status instead.
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    EXPECT_EXIT(
        {
          for (int each = 1; each < 32; ++each) ::signal(each, SIG_DFL);
          NoteSignalsOnEntry();
          EndBySignalsAsNamespaceInit();
          EndBySignal(signal);
          {
            const HeldSignals held(SignalSet({signal}));
            ::raise(signal);
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, signal) != 1) std::exit(1);
          }
          std::exit(2);
        },
        ::testing::ExitedWithCode(128 + signal), "");
  }
}

TEST(SignalPolicy, AsANamespaceInitASignalIgnoredOnEntryStaysIgnored) {
  EXPECT_EXIT(
      {
        for (int signal = 1; signal < 32; ++signal) ::signal(signal, SIG_DFL);
        for (int signal : {SIGHUP, SIGINT}) ::signal(signal, SIG_IGN);
        NoteSignalsOnEntry();
        EndBySignalsAsNamespaceInit();
        ::raise(SIGHUP);
        ::raise(SIGINT);
        ::raise(SIGTERM);
        std::exit(1);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
}  // namespace sys
