#pragma once

#include <signal.h>

#include "sys/held_signals.h"

namespace sys {

// What the tool does with the signals it meets, decided here once: which of them stop a run or
// interrupt it, which a line's watch reads and what it does with each, which wakes a relay, and
// which a child starts at its default. Whoever holds, reads, passes on or resets a signal takes
// the set, and the verdict, from here.

// Notes which signals the parent left ignored and puts SIGCHLD back to its default. Called first
// thing in main, before the tool sets a disposition of its own: only then does what it sees say
// what the parent meant. A parent that ignores SIGCHLD would have the kernel reap the tool's
// children before they could be waited for, so that one is never kept.
void NoteSignalsOnEntry();

// Ignores SIGPIPE and SIGXFSZ for the tool itself, so that a write to a closed console or past a
// file-size limit fails as a value instead of ending the tool half-way through a deploy or a
// start-up file's rewrite. A child starts with both at their default (ChildDefaultSignals).
void IgnoreWriteFailureSignals();

// SIGTERM and SIGHUP, by which an operator or a service manager asks a run to stop, less any
// that was ignored on entry: under nohup SIGHUP stays ignored, and the tool never holds, reads
// or passes it on, as a shell would not.
sigset_t StopSignals();

// True when `signal` is one of StopSignals().
bool IsStopSignal(int signal);

// SIGINT and SIGQUIT, by which an operator at the terminal interrupts (Ctrl-C, Ctrl-\), less any
// that was ignored on entry (a command started in the background by a script).
sigset_t InterruptSignals();

// True when `signal` is one of InterruptSignals().
bool IsInterruptSignal(int signal);

// Ends the tool by `signal` as if it had never caught it, so that the shell that started it
// sees the signal and stops too: its default disposition, unblocked, raised, and no core file
// for SIGQUIT. Returns only if the signal cannot end the tool: at once for a PID namespace's
// init (EndBySignalsAsNamespaceInit), whose own signals the kernel drops.
void EndBySignal(int signal);

// For the tool as process 1 of a PID namespace (a container started without an init), where
// the kernel drops every signal left at its default: handles the stop signals and the
// interrupts, less those ignored on entry, by ending the tool at once with 128 + the signal's
// number, where elsewhere the signal would end it. A signal held back (during a line, a hook's
// rewrite, between lines) still waits, or goes to a signal descriptor, as it would elsewhere.
// Called in main after NoteSignalsOnEntry.
void EndBySignalsAsNamespaceInit();

// The real-time signal that wakes a relay thread out of a blocked write once the relays are to
// give up. No stop policy applies to it: it is handled only while a line runs, unblocked only
// where a relay waits, and a child starts with it at its default.
int RelayWakeSignal();

// The signals a line's watch reads from its signal descriptor: the stop signals, the interrupts,
// and SIGCHLD, to wake on when a child ends.
sigset_t LineSignals();

// What a line's watch does with a signal of LineSignals() it read, given how it was sent
// (`code`, the si_code of its siginfo).
enum class LineSignalAction {
  kNone,             // SIGCHLD: a child ended, which the watch looks for anyway
  kStop,             // a stop: the line fails; passed on to the child, and to what it left
  kInterrupt,        // an interrupt from the terminal, which sent it to the child too: noted
  kInterruptPassOn,  // an interrupt sent to the tool alone: noted, and passed on to the child
};
LineSignalAction ActionFor(int signal, int code);

// Holds LineSignals() and RelayWakeSignal() back for as long as the result lives, from before a
// line's child starts until its watch is over: none of them then takes its default action, in this
// thread or in the relay threads it starts, which inherit the mask, and none goes by unseen.
HeldSignals HoldLineSignals();

// Handles RelayWakeSignal() for its lifetime with a handler that does nothing but cut short the
// call it lands in (no SA_RESTART), and puts the previous disposition back afterwards. Made before
// HoldLineSignals and ended after it, so that a wake still pending when the hold ends finds it.
class RelayWakeHandler {
 public:
  RelayWakeHandler();
  ~RelayWakeHandler();
  RelayWakeHandler(const RelayWakeHandler&) = delete;
  RelayWakeHandler& operator=(const RelayWakeHandler&) = delete;

 private:
  struct sigaction previous_ = {};
};

// Lets the calling thread be woken by RelayWakeSignal(), which HoldLineSignals blocks everywhere
// else; BlockRelayWake ends that again.
void AcceptRelayWake();
void BlockRelayWake();

// Holds the stop signals back for as long as the result lives, so that one that comes waits to be
// taken (or read from a signal descriptor) instead of ending the tool half-way.
HeldSignals HoldStopSignals();

// Holds back, besides the stop signals, SIGINT and SIGQUIT (unless ignored on entry): everything
// by which an operator may end the tool, for a step that must not be cut short, such as the
// rewrite of a start-up file. One that comes acts once the step is done.
HeldSignals HoldInterruptions();

// The signals a child starts at their default disposition: every one, but those ignored on entry,
// which stay ignored in the child as a shell keeps them. Whatever the tool ignores for itself
// (SIGPIPE, say) is not passed on.
sigset_t ChildDefaultSignals();

}  // namespace sys
