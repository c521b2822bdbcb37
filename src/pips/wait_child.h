#pragma once

#include "sys/adopted.h"
#include "sys/child.h"
#include "sys/error.h"

namespace pips {

// How a child's run ended: its wait status (-1 when it could not be waited for, and why in
// `failure`), the first stop signal passed on to it meanwhile and the first interrupt that
// reached the tool (0 when none came), and whether a stop could not be passed on to what the
// child left running because /proc was not the tool's own.
struct Ending {
  int status = -1;
  sys::Error failure;
  int stop_signal = 0;
  int interrupt = 0;
  bool left_unreached = false;
};

// The descriptors of one line: `signals`, a non-blocking signal descriptor for the stop
// signals, the interrupts and SIGCHLD, and the child's two output streams with the tool's
// descriptors they are relayed to.
struct LineStreams {
  int signals;
  int stdout_in;
  int out;
  int stderr_in;
  int err;
};

// Relays the child's two output streams until both have ended, and collects the child's
// status as soon as it ends. Meanwhile every stop signal sent to the tool is passed on to the
// child, for as long as it is not reaped, and to what it left running (not one of `earlier`)
// once it has ended; an interrupt sent to the tool alone is passed on to the child, one from the
// terminal is not (the child has it already); other children that end are reaped at once. Once
// the child has ended after a stop or an interrupt, whatever still holds its streams gets a grace
// period to let go; then the relays give up, even in the middle of a write nobody takes, and the
// watch ends. The calling thread must hold the watched signals and RelayWakeSignal() from before
// the child starts, so that none of them acts, or goes by unseen, before it is watched here.
Ending RelayAndWait(sys::Child& child, const LineStreams& streams,
                    const sys::EarlierChildren& earlier);

}  // namespace pips
