#pragma once

#include "sys/child.h"
#include "sys/error.h"
#include "sys/line_mark.h"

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

// Watches one line (a LineWatch) until its child has been collected and both its output streams
// have ended. Each stream is relayed by a thread of its own or, where no thread can be had, by the
// watch itself between its other work. Meanwhile every stop signal sent to the tool is passed on
// to the child, for as long as it is not reaped, and to what it left running (the tool's adopted
// children that carry the line's `mark`) once it has ended; an interrupt sent to the tool alone is
// passed on, once, to the child and to every process of the tool's session that carries `mark`,
// as the terminal sends one to the whole foreground group; one from the terminal is passed on to
// no one (they have it already). Other children that end are reaped at once. Once the child has
// ended after a stop or an interrupt, whatever still holds its streams gets a grace period to let
// go; then the relays give up, even in the middle of a write nobody takes, and the watch ends. The
// calling thread must hold sys::HoldLineSignals() from before the child starts, so that none of
// them acts, or goes by unseen, before it is watched here.
Ending RelayAndWait(sys::Child& child, const LineStreams& streams, const sys::LineMark& mark);

}  // namespace pips
