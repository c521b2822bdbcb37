#pragma once

// Every black-box case runs below a supervisor, the process that CTest started, which ends all that
// the case started once the case is over: when it passes or fails, crashes, or runs past a deadline
// of its own, shorter than CTest's. The supervisor is a subreaper, so that whatever the case starts
// stays below it, orphans and daemons of their own sessions included; the mount namespace of the
// case's own (mounts.h) goes with the last of its processes, bindfs among them, and its mounts with
// it.

#include <string>
#include <vector>

namespace e2e {

// The case's deadline in seconds from APP_CASE_DEADLINE, which CMake sets a little below each
// case's CTest timeout; 0, no deadline, when it is not set.
int CaseDeadline();

// Forks the case off below this process, which becomes its supervisor. Returns true in the case's
// own process, which goes on to run the case (also when no supervisor can be had). The supervisor
// waits for the case, `deadline_seconds` at most when not 0, then ends what is left below it and
// returns false with the status to exit with; a case that ended by a signal ends it by the same.
bool SuperviseCase(int deadline_seconds, int* status);

// The processes below `top`, each as "PID: command line", parents before their children.
std::vector<std::string> ProcessesBelow(int top);

}  // namespace e2e
