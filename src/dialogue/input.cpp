#include "dialogue/input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dialogue {

bool Input::Ensure(size_t n) {
  while (buffer_.size() - pos_ < n) {
    if (at_end_) return false;
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    char chunk[16384];
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read error counts as the end of input: the dialogue goes on without answers.
      at_end_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

void Input::Consume(size_t n) { pos_ += n; }

bool Input::ReadLine(std::string* line) {
  line->clear();
  size_t scanned = 0;
  for (;;) {
    size_t available = buffer_.size() - pos_;
    const char* start = buffer_.data() + pos_;
    if (const void* lf = std::memchr(start + scanned, '\n', available - scanned)) {
      size_t len = static_cast<size_t>(static_cast<const char*>(lf) - start);
      line->assign(start, len);
      Consume(len + 1);
      return true;
    }
    scanned = available;
    if (!Ensure(available + 1)) {
      line->assign(buffer_, pos_, std::string::npos);
      Consume(buffer_.size() - pos_);
      return false;
    }
  }
}

}  // namespace dialogue
