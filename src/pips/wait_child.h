#pragma once

#include "sys/child.h"
#include "sys/error.h"

namespace pips {

// How a child's run ended: its wait status (-1 when it could not be waited for, and why in
// `failure`), and the first stop signal passed on to it meanwhile (0 when none came).
struct Ending {
  int status = -1;
  sys::Error failure;
  int stop_signal = 0;
};

// Relays the child's two output streams (from `stdout_in` to `out`, from `stderr_in` to `err`)
// until both have ended, then reaps the child. Meanwhile every stop signal sent to the tool is
// passed on to the child, for as long as it is not reaped, and to the orphans it left once it
// has ended. Once the child has ended after a stop, whatever still holds its streams gets a grace
// period to let go; then the relays are stopped and the child reaped all the same. The calling
// thread must hold the stop signals and SIGCHLD from before the child starts, so that none of
// them acts, or goes by unseen, before it is watched here.
Ending RelayAndWait(sys::Child& child, int stdout_in, int out, int stderr_in, int err);

}  // namespace pips
