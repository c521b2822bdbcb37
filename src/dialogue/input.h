#pragma once

#include <cstddef>
#include <string>

namespace dialogue {

// The one reader of standard input. Every question reads through it, so answers that arrive
// ahead of their question (typed ahead, or piped in one per line) reach each question in order.
class Input {
 public:
  // Reads the file descriptor as data is needed.
  explicit Input(int fd) : fd_(fd) {}
  // Reads the given text, then meets the end of input (for tests).
  explicit Input(std::string text) : buffer_(std::move(text)), at_end_(true) {}

  // Makes at least `n` unread bytes available unless the input ends first; true when they are.
  bool Ensure(size_t n);
  // The unread byte at `offset`; call Ensure(offset + 1) first.
  unsigned char At(size_t offset) const {
    return static_cast<unsigned char>(buffer_[pos_ + offset]);
  }
  void Consume(size_t n);

  // Reads one line up to and including its line feed into `line` (without the line feed).
  // False when the input ends or fails before a line feed; the bytes read are consumed anyway.
  bool ReadLine(std::string* line);

 private:
  int fd_ = -1;
  std::string buffer_;
  size_t pos_ = 0;
  bool at_end_ = false;
};

}  // namespace dialogue
