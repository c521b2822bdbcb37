/*
 * Moves bytes between two descriptors through one reused block until a read returns zero, writing
 * out what each read gave, which may be less than a block, before reading again.
 */
#include "sys/copy.h"

#include <unistd.h>

#include <cerrno>

#include "sys/error.h"
#include "sys/fd.h"

namespace sys {

Error CopyAll(int in, std::string_view in_path, int out, std::string_view out_path) {
  std::string buffer(kBlockSize, '\0');
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return ErrorText("read", in_path, errno);
    }
    if (auto error =
            WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(got)), out_path)) {
      return error;
    }
  }
}

}  // namespace sys
