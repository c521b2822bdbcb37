#pragma once

#include <pthread.h>

namespace sys {

// Starts `task(arg)` on a new thread whose stack is small and of a size of its own, rather than
// as large as the stack limit the tool was started under, which may be tiny (a thread that
// inherits 64 KiB overflows) or huge. The tool's threads move bytes between descriptors through
// buffers they are given, so they need little. False when no thread can be had.
// pthread_create rather than std::thread: a thread that cannot be had is a value to act on (the
// callers then do the work on their own thread), not an exception.
bool StartThread(pthread_t* thread, void* (*task)(void*), void* arg);

}  // namespace sys
