#pragma once

#include <sys/types.h>

namespace sys {

// Makes the tool the parent of whatever its children leave orphaned (the program a wrapper
// script started without exec, a process sent to the background), instead of init. A stop that
// the tool passes on can then reach them too, and, being its children until it reaps them, their
// process IDs cannot come to name another process meanwhile.
void AdoptOrphans();

// Sends `signal` to each living child of the tool but `except`: once `except` has ended, those
// are the orphans it left.
void SignalChildrenBut(pid_t except, int signal);

// Reaps every child that has ended, without waiting for any that still run. For after a line's
// own child is reaped, when every child left is an adopted one.
void ReapEndedChildren();

}  // namespace sys
