#include "sys/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace sys {
namespace {

uint64_t RandomNumber() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
         (static_cast<uint64_t>(getpid()) << 40);
}

std::string Suffixed(TempFile::Suffix suffix) {
  const uint64_t value = RandomNumber();
  if (suffix == TempFile::Suffix::kDigits) return std::to_string(static_cast<uint32_t>(value));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token(TempFile::kTokenLength, '0');
  for (size_t i = 0; i < token.size(); ++i) token[i] = kHex[(value >> (4 * i)) & 0xf];
  return token;
}

}  // namespace

TempFile::~TempFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

// Made by hand rather than with mkstemp, whose six random letters give neither suffix: a leftover
// is recognised by a later run from its exactly kTokenLength hexadecimal digits.
Error TempFile::Create(std::string_view dir, std::string_view prefix, Suffix suffix) {
  std::string path;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    path = std::string(dir) + "/" + std::string(prefix) + Suffixed(suffix);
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
