#include "sys/copy.h"

#include <unistd.h>

#include <cerrno>

#include "sys/fd.h"
#include "sys/temp_file.h"

namespace sys {

std::optional<std::string> CopyAll(int in, std::string_view in_path, int out,
                                   std::string_view out_path) {
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return std::nullopt;
    if (got < 0) {
      if (errno == EINTR) continue;
      return ErrorText("read", in_path, errno);
    }
    if (!WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(got)))) {
      return ErrorText("write", out_path, errno);
    }
  }
}

}  // namespace sys
