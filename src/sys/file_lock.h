#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "sys/error.h"
#include "sys/fd.h"

namespace sys {

// An exclusive flock(2) on an open file or directory, held until this goes out of scope. flock
// rather than fcntl or lockf locks, which any close of another descriptor of the same file drops.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = default;

  // Waits until the lock on what `fd` is open on is this process's alone, then keeps `fd` open
  // for as long as it is held. When it is still someone else's after `patience`, `waiting` is
  // called once and the wait goes on. An error naming `path` when it cannot be taken.
  Error Acquire(Fd fd, std::string_view path, std::chrono::milliseconds patience = {},
                const std::function<void()>& waiting = {});
  // The descriptor the lock is held through; -1 before Acquire.
  int fd() const { return fd_.get(); }

 private:
  Fd fd_;
};

}  // namespace sys
