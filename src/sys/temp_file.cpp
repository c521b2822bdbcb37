#include "sys/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sys {
namespace {

uint32_t RandomNumber() {
  uint32_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(getpid() << 16);
}

}  // namespace

TempFile::~TempFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

// Made by hand rather than with mkstemp: the name is the prefix followed by digits, which
// mkstemp's six random letters cannot give, and it is opened without following a link.
Error TempFile::Create(std::string_view dir, std::string_view prefix) {
  std::string path;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    path = std::string(dir) + "/" + std::string(prefix) + std::to_string(RandomNumber());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_.reset(fd);
      path_ = path;
      return {};
    }
    if (errno != EEXIST) return ErrorText("open", path, errno);
  }
  return ErrorText("open", path, EEXIST);
}

Error TempFile::Close() { return fd_.Close(path_); }

}  // namespace sys
