#pragma once

#include <sys/types.h>

#include "sys/error.h"

namespace sys {

// Owns a started child process. A child that was never waited for is reaped when this goes out
// of scope, so no run leaves a zombie behind.
class Child {
 public:
  explicit Child(pid_t pid = -1) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child& operator=(Child&&) = delete;
  ~Child();

  // Waits for the child to end and leaves its wait status in `status`; -1 there, and the reason
  // in the error, when it cannot be waited for.
  Error Wait(int* status);
  // Reaps the child if it has ended, leaving its wait status in `status` and true in `ended`;
  // `ended` stays false while it still runs. As Wait when it cannot be waited for.
  Error TryWait(bool* ended, int* status);
  // Sends `signal` to the child, and only while it is not reaped: until then its process ID
  // cannot name another process, even when the child has already ended.
  void Signal(int signal) const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

}  // namespace sys
