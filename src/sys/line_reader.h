#pragma once

#include <cstddef>
#include <string>

#include "sys/error.h"

namespace sys {

// Reads a file one line at a time, however long its lines are.
class LineReader {
 public:
  // Reads from `fd`, which stays the caller's; `path` names it in a read error.
  LineReader(int fd, std::string path);

  // The next line, without its "\n" and a "\r" right before that. False at the end of the file
  // and after a read error, which error() then holds.
  bool Next(std::string* line);
  const Error& error() const { return error_; }

 private:
  bool Fill();

  int fd_;
  std::string path_;
  std::string buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  Error error_;
};

}  // namespace sys
