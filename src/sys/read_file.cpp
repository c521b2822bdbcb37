#include "sys/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/fd.h"

namespace sys {

Error ReadSmallFile(const std::string& path, std::string* content) {
  content->clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return ErrorText("open", path, errno);
  // Straight into the string, which grows on the heap: a thread's stack may be small.
  constexpr size_t kStep = 4096;
  for (;;) {
    const size_t have = content->size();
    content->resize(have + kStep);
    const ssize_t got = ::read(fd.get(), content->data() + have, kStep);
    if (got < 0 && errno == EINTR) {
      content->resize(have);
      continue;
    }
    if (got < 0) {
      const int error = errno;
      content->clear();
      return ErrorText("read", path, error);
    }
    content->resize(have + static_cast<size_t>(got));
    if (got == 0) return {};
  }
}

}  // namespace sys
