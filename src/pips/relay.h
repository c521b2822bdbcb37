#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <mutex>

namespace pips {

// The room one stream needs where its data cannot be spliced and passes through the tool.
constexpr size_t kRelayBufferSize = 256 * 1024;

// Lets a pipe hold as much as the relay moves at once (1 MiB), so that writer, relay and reader
// each switch less. Only ever grows a pipe; anything that is not a pipe, or a size the system
// refuses, stays as it is.
void WidenPipe(int fd);

// One stream of a child's output: read from `in`, written to `out`, through `buffer` (of
// kRelayBufferSize bytes, owned by the caller) where it cannot be spliced. The buffer comes from
// the caller so that no relay thread needs a large stack. `on_cut_short`, when set, runs each time
// a read, write or wait was cut short (a signal came, or only part was written): the line's watch
// itself where it relays this stream, a look at whether the relays are to give up elsewhere; true
// ends the relay of the stream at once, whatever is left unwritten.
struct Route {
  int in;
  int out;
  char* buffer;
  std::function<bool()> on_cut_short = {};
};

// Moves one piece of `route` that is ready to be read; false once its input has ended, or the
// relay has given up. After a write to the output fails (a closed console) `out_open` is false
// and the rest is read and dropped, so the writer on the other end never blocks on output nobody
// reads.
bool RelayPiece(const Route& route, bool* out_open);

// Copies everything from `route.in` to `route.out` until the input ends, writing each piece as
// soon as it has been read, or until `stop` (an eventfd; -1 for none) becomes readable, which
// wakes a relay that waits for input no matter who still holds the pipe's other end, or until
// the route has given up.
void Relay(const Route& route, int stop);

// The relay threads of one line, for whoever must wake them from a blocked write with
// sys::RelayWakeSignal(). Each thread lists itself as its first step and takes itself off as its
// last, so a listed thread has not yet ended, let alone been joined, and may be signalled.
class RelayThreads {
 public:
  // Lists the calling thread and lets it be woken (sys::AcceptRelayWake).
  void Enter();
  // Takes the calling thread off the list.
  void Leave();
  // Sends the wake signal to each listed thread.
  void Wake();

 private:
  std::mutex mutex_;
  pthread_t threads_[2] = {};
  int count_ = 0;
};

}  // namespace pips
