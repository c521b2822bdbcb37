#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace dialogue {

// The one reader of standard input. Every question reads through it, so answers that arrive
// ahead of their question (typed ahead, or piped in one per line) reach each question in order.
// It takes no more of the input than the answers: whatever follows them stays for the program
// that shares the input after this one.
class Input {
 public:
  // Reads the file descriptor as data is needed: a regular file in blocks, anything else one
  // byte at a time, because bytes read from a pipe or a terminal cannot be given back.
  explicit Input(int fd);
  // Reads the given text, then meets the end of input (for tests).
  explicit Input(std::string text) : buffer_(std::move(text)), at_end_(true) {}

  // Makes at least `n` unread bytes available unless the input ends first; true when they are.
  // Once the input has ended, it stays ended until EndQuestion.
  bool Ensure(size_t n) { return buffer_.size() - pos_ >= n || Fill(n); }
  // The unread byte at `offset`; call Ensure(offset + 1) first.
  unsigned char At(size_t offset) const {
    return static_cast<unsigned char>(buffer_[pos_ + offset]);
  }
  void Consume(size_t n) { pos_ += n; }

  // Consumes up to and including the next line feed without keeping what it skips. False when
  // the input ends or fails before a line feed.
  bool SkipLine();

  // Closes one question's reading. A regular file is left positioned right after what was
  // consumed, and an end of input met during the question is forgotten: on a terminal, Ctrl-D
  // ends one answer, and the next question waits for the next line.
  void EndQuestion();

 private:
  enum class Source { kText, kFile, kStream };

  // Reads more until `n` unread bytes are there; false at the end of input or on a read error.
  bool Fill(size_t n);
  // Appends what one read gives; false at the end of input or on a read error.
  bool ReadOnce();

  int fd_ = -1;
  Source source_ = Source::kText;
  std::string buffer_;
  size_t pos_ = 0;
  bool at_end_ = false;
  // For a regular file: the file position just past the buffer, or -1 before the question's
  // first read. Blocks are read with pread, so the descriptor's own offset moves only in
  // EndQuestion, and only to what the dialogue consumed.
  off_t file_end_ = -1;
};

}  // namespace dialogue
