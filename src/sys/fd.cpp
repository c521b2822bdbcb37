#include "sys/fd.h"

#include <poll.h>

#include <cerrno>

namespace sys {

Error Fd::Close(std::string_view path) {
  // Linux releases the descriptor even when close is interrupted: EINTR is no failure to report.
  if (::close(release()) != 0 && errno != EINTR) return ErrorText("close", path, errno);
  return {};
}

Error WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor shared with a program that made it non-blocking: wait until it takes more.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready = {fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return ErrorText("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace sys
