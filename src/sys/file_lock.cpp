#include "sys/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "sys/error.h"

namespace sys {

Error FileLock::Acquire(Fd fd, std::string_view path, std::chrono::milliseconds patience,
                        const std::function<void()>& waiting) {
  // Tried without blocking first, so that a wait that goes on can be told apart from the brief
  // one of a concurrent run and announced.
  constexpr std::chrono::milliseconds kPoll(50);
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      fd_ = std::move(fd);
      return {};
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return ErrorText("lock", path, errno);
    if (std::chrono::steady_clock::now() >= give_up) break;
    std::this_thread::sleep_for(kPoll);
  }
  if (waiting) waiting();
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorText("lock", path, errno);
  }
  fd_ = std::move(fd);
  return {};
}

}  // namespace sys
