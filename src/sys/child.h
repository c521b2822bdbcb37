#pragma once

#include <sys/types.h>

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

  // Waits for the child to end and returns its wait status, or -1 when it cannot be waited for.
  int Wait();
  // Reaps the child if it has ended, leaving its wait status (or -1) in `status`; false while it
  // still runs.
  bool TryWait(int* status);
  // Sends `signal` to the child, and only while it is not reaped: until then its process ID
  // cannot name another process, even when the child has already ended.
  void Signal(int signal) const;

 private:
  pid_t pid_;
};

}  // namespace sys
