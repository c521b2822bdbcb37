#pragma once

#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "sys/error.h"

namespace sys {

// How much the tool reads or writes of a file at a time: large enough that a start-up file of
// megabytes takes few system calls, small enough to sit in a cache.
inline constexpr size_t kBlockSize = 64 * 1024;

// Owns one file descriptor and closes it when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ != -1; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ != -1) ::close(fd_);
    fd_ = fd;
  }
  // Closes the descriptor, reporting what a delayed write failure on `path` shows only here.
  Error Close(std::string_view path);

 private:
  int fd_;
};

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, as a parent
// that closed them (a service manager, cron) may leave them. Otherwise the first descriptors the
// tool opens would take their numbers, and a read of standard input or a write meant for the
// console would reach a signal or event descriptor. Output to a console that was closed then
// goes nowhere, as nobody would have read it.
void OpenStandardDescriptors();

// Writes all of `data`, surviving EINTR and short writes. An error naming `path` on the first
// real failure.
Error WriteAll(int fd, std::string_view data, std::string_view path);

}  // namespace sys
