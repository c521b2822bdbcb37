#pragma once

#include <string>
#include <string_view>

namespace sys {

// Where the tool's own texts go: a file descriptor, written at once and unbuffered so that
// everything is on the console before the next read, or a string when tests capture it.
// Write failures are ignored: a closed console must not stop the dialogue or a deploy. While
// the stop signals are held, a console that takes nothing holds a stop for no longer than the
// grace period (WriteToConsole).
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  explicit Output(std::string* buffer) : buffer_(buffer) {}

  void Write(std::string_view text);
  void Line(std::string_view text);

 private:
  int fd_ = -1;
  std::string* buffer_ = nullptr;
};

}  // namespace sys
