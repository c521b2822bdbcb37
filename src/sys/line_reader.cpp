/*
 * Cuts a descriptor's bytes into lines through one reused block. The unread bytes lie from start_
 * up to end_; Next consumes them and calls Fill only when none are left, because Fill overwrites
 * the block from its beginning.
 */
#include "sys/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/fd.h"

namespace sys {
LineReader::LineReader(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), buffer_(kBlockSize, '\0') {}

bool LineReader::Next(std::string* line) {
  line->clear();
  bool any = false;
  for (;;) {
    // A last line without "\n" still counts as a line, and so do bytes gathered before a read
    // error.
    if (start_ == end_ && !Fill()) return any;
    any = true;
    const char* begin = buffer_.data() + start_;
    const void* found = std::memchr(begin, '\n', end_ - start_);
    if (found == nullptr) {
      line->append(begin, end_ - start_);
      start_ = end_;
      continue;
    }
    const auto length = static_cast<size_t>(static_cast<const char*>(found) - begin);
    line->append(begin, length);
    start_ += length + 1;
    // Checked on the gathered line, so a "\r" that ended the previous block is dropped too.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }
}

bool LineReader::Fill() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      start_ = 0;
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    error_ = ErrorText("read", path_, errno);
    return false;
  }
}

}  // namespace sys
