#include "sys/file_lock.h"

#include <sys/file.h>

#include <cerrno>

#include "sys/error.h"

namespace sys {

Error FileLock::Take(Fd fd, std::string_view path) {
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorText("lock", path, errno);
  }
  fd_ = std::move(fd);
  return {};
}

}  // namespace sys
