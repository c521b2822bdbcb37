#pragma once

namespace pips {

// Lets a pipe hold as much as the relay moves at once (1 MiB), so that writer, relay and reader
// each switch less. Only ever grows a pipe; anything that is not a pipe, or a size the system
// refuses, stays as it is.
void WidenPipe(int fd);

// Copies everything readable from `in` to `out` until `in` ends, writing each piece as soon as
// it has been read. When writing to `out` fails (a closed console), the rest is still read and
// dropped, so the writer on the other end of `in` never blocks on output nobody reads.
void Relay(int in, int out);

// Relays a child's two output streams at once, each independently of the other, and returns
// when both have ended.
void RelayBoth(int stdout_in, int out, int stderr_in, int err);

}  // namespace pips
