#pragma once

#include <sys/types.h>

#include "sys/line_mark.h"

namespace sys {

// Makes the tool the parent of whatever its children leave orphaned (the program a wrapper
// script started without exec, a process sent to the background), instead of init. A stop that
// the tool passes on can then reach them too, and, being its children until it reaps them, their
// process IDs cannot come to name another process meanwhile. A setting of the whole process,
// kept from then on; false when the kernel refuses it.
bool AdoptOrphans();

// Sends `signal` to each living child of the tool that the current line left: not `except`,
// carrying `mark`, and still in the tool's session (a daemon that left it with setsid is not the
// line's to stop). What an earlier line left carries that line's mark, whenever it was orphaned,
// and is left alone. False when /proc does not show this process as itself (a PID namespace that
// kept the outer /proc, or no /proc at all): its parent numbers would then name other processes,
// so nothing is sent.
bool SignalLeftBehind(pid_t except, const LineMark& mark, int signal);

// Sends `signal` once to every process in the tool's session that carries `mark`, but `except`
// (the line's own child, which its owner signals) and the tool itself: the line's child's
// descendants as well as what it left. Each is signalled through a pidfd opened before its /proc
// entry is read, so that a process ID used anew meanwhile never gets the signal. False, with
// nothing sent, when /proc is not the tool's own (as for SignalLeftBehind) or the kernel has no
// pidfds (before Linux 5.3).
bool SignalLine(pid_t except, const LineMark& mark, int signal);

// Reaps each child that has ended, but `own`, which it leaves unreaped and reports through
// `own_ended` instead: the line's own child is waited for by its owner. Never waits.
void ReapEndedBut(pid_t own, bool* own_ended);

// Reaps every child that has ended, without waiting for any that still run. For after a line's
// own child is reaped, when every child left is an adopted one.
void ReapEndedChildren();

}  // namespace sys
