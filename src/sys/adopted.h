#pragma once

#include <sys/types.h>

#include <vector>

namespace sys {

// Makes the tool the parent of whatever its children leave orphaned (the program a wrapper
// script started without exec, a process sent to the background), instead of init. A stop that
// the tool passes on can then reach them too, and, being its children until it reaps them, their
// process IDs cannot come to name another process meanwhile.
void AdoptOrphans();

// The tool's children that still run when a line starts: what earlier lines left running on
// purpose, which a stop of a later line leaves alone. Each is known by its process ID and its
// start time, so that a process ID used anew meanwhile is not mistaken for it.
class EarlierChildren {
 public:
  // Notes the children that run now; without a child (the usual case) that costs one call.
  static EarlierChildren Now();
  bool Holds(pid_t pid, unsigned long long start_time) const;

 private:
  struct Known {
    pid_t pid;
    unsigned long long start_time;
  };
  std::vector<Known> known_;
};

// Sends `signal` to each living child of the tool that the current line left: not `except`, not
// one of `earlier`, and still in the tool's session (a daemon that left it with setsid is not the
// line's to stop). False when /proc does not show this process as itself (a PID namespace that
// kept the outer /proc, or no /proc at all): its parent numbers would then name other processes,
// so nothing is sent.
bool SignalLeftBehind(pid_t except, const EarlierChildren& earlier, int signal);

// Reaps each child that has ended, but `own`, which it leaves unreaped and reports through
// `own_ended` instead: the line's own child is waited for by its owner. Never waits.
void ReapEndedBut(pid_t own, bool* own_ended);

// Reaps every child that has ended, without waiting for any that still run. For after a line's
// own child is reaped, when every child left is an adopted one.
void ReapEndedChildren();

}  // namespace sys
