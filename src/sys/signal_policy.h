#pragma once

#include <signal.h>

#include "sys/held_signals.h"

namespace sys {

// What the tool does with the signals it meets, decided here once: which of them stop a run, and
// which a child starts at its default. Whoever holds, reads, passes on or resets a signal takes
// the set from here.

// Notes which signals the parent left ignored and puts SIGCHLD back to its default. Called first
// thing in main, before the tool sets a disposition of its own: only then does what it sees say
// what the parent meant. A parent that ignores SIGCHLD would have the kernel reap the tool's
// children before they could be waited for, so that one is never kept.
void NoteSignalsOnEntry();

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

// Takes note that an interrupt reached the tool while a line ran; the first one noted counts.
void NoteInterrupted(int signal);

// The interrupt noted, 0 when none was: the tool ends by it once its run is over.
int Interrupted();

// Ends the tool by `signal` as if it had never caught it, so that the shell that started it
// sees the signal and stops too: its default disposition, unblocked, raised, and no core file
// for SIGQUIT. Returns only if the signal did not end the tool.
void EndBySignal(int signal);

// The real-time signal that wakes a relay thread out of a blocked write once the relays are to
// give up. No stop policy applies to it: it is handled only while a line runs, unblocked only
// where a relay waits, and a child starts with it at its default.
int RelayWakeSignal();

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
