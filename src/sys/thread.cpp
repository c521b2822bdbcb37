/*
 * Starts a POSIX thread with an explicit stack size, turning a failure of any step into false. The
 * thread is joinable, so the caller has to join or detach it.
 */
#include "sys/thread.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace sys {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's red zones and bookkeeping make every frame much larger.
constexpr size_t kStackSize = 1 << 20;
#else
constexpr size_t kStackSize = 64 * 1024;
#endif

}  // namespace

bool StartThread(pthread_t* thread, void* (*task)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const long least = ::sysconf(_SC_THREAD_STACK_MIN);
  // The system's minimum wins where it is larger; a sysconf failure, -1, counts as 0.
  const size_t size = std::max(kStackSize, least > 0 ? static_cast<size_t>(least) : size_t{0});
  const bool started =
      pthread_attr_setstacksize(&attr, size) == 0 && pthread_create(thread, &attr, task, arg) == 0;
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace sys
