#include "dialogue/input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/fd.h"

namespace dialogue {
namespace {

// Waits until `fd` has data, an end or an error to report; false when waiting itself fails.
bool WaitReadable(int fd) {
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

Input::Input(int fd) : fd_(fd), source_(Source::kStream) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) source_ = Source::kFile;
}

bool Input::Fill(size_t n) {
  while (buffer_.size() - pos_ < n) {
    if (at_end_) return false;
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    if (!ReadOnce()) {
      // A real read error counts as the end of input, like the end itself.
      at_end_ = true;
      return false;
    }
  }
  return true;
}

bool Input::ReadOnce() {
  if (source_ == Source::kFile && file_end_ < 0) {
    file_end_ = ::lseek(fd_, 0, SEEK_CUR);
    if (file_end_ < 0) return false;
  }
  // A regular file is read a block at a time; the unread rest goes back after each question.
  const size_t want = source_ == Source::kFile ? sys::kBlockSize : 1;
  const size_t old_size = buffer_.size();
  buffer_.resize(old_size + want);
  for (;;) {
    const ssize_t got = source_ == Source::kFile
                            ? ::pread(fd_, buffer_.data() + old_size, want, file_end_)
                            : ::read(fd_, buffer_.data() + old_size, want);
    if (got > 0) {
      buffer_.resize(old_size + static_cast<size_t>(got));
      if (source_ == Source::kFile) file_end_ += got;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // Another program may have left the input non-blocking: no data yet is no end.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReadable(fd_)) continue;
    buffer_.resize(old_size);
    return false;
  }
}

bool Input::SkipLine() {
  while (Ensure(1)) {
    const char* start = buffer_.data() + pos_;
    const size_t available = buffer_.size() - pos_;
    if (const void* lf = std::memchr(start, '\n', available)) {
      Consume(static_cast<size_t>(static_cast<const char*>(lf) - start) + 1);
      return true;
    }
    Consume(available);
  }
  return false;
}

void Input::EndQuestion() {
  if (source_ == Source::kText) return;
  at_end_ = false;
  if (source_ == Source::kFile && file_end_ >= 0) {
    ::lseek(fd_, file_end_ - static_cast<off_t>(buffer_.size() - pos_), SEEK_SET);
    buffer_.clear();
    pos_ = 0;
    file_end_ = -1;
  }
}

}  // namespace dialogue
