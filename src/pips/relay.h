#pragma once

#include <cstddef>

namespace pips {

// The room one stream needs where its data cannot be spliced and passes through the tool.
constexpr size_t kRelayBufferSize = 256 * 1024;

// Lets a pipe hold as much as the relay moves at once (1 MiB), so that writer, relay and reader
// each switch less. Only ever grows a pipe; anything that is not a pipe, or a size the system
// refuses, stays as it is.
void WidenPipe(int fd);

// One stream of a child's output: read from `in`, written to `out`, through `buffer` (of
// kRelayBufferSize bytes, owned by the caller) where it cannot be spliced. The buffer comes from
// the caller so that no relay thread needs a large stack.
struct Route {
  int in;
  int out;
  char* buffer;
};

// Moves one piece of `route` that is ready to be read; false once its input has ended. After a
// write to the output fails (a closed console) `out_open` is false and the rest is read and
// dropped, so the writer on the other end never blocks on output nobody reads.
bool RelayPiece(const Route& route, bool* out_open);

// Copies everything from `route.in` to `route.out` until the input ends, writing each piece as
// soon as it has been read, or until `stop` (an eventfd; -1 for none) becomes readable, which
// wakes a relay that waits for input no matter who still holds the pipe's other end.
void Relay(const Route& route, int stop);

// Relays a child's two output streams at once, each independently of the other, and returns
// when both have ended, or when `stop` becomes readable.
void RelayBoth(const Route& out, const Route& err, int stop);

}  // namespace pips
