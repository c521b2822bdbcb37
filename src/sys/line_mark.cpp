#include "sys/line_mark.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace sys {
namespace {

// 64 random bits, drawn at the first line rather than at start-up, which must stay quick. Where
// the kernel has none to give at once (early at boot), the clock stands in: with the process ID
// beside it, it still tells this run from any other that had the same process ID before.
uint64_t RunToken() {
  uint64_t token = 0;
  if (::getrandom(&token, sizeof token, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof token)) {
    return token;
  }
  timespec now = {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

LineMark LineMark::Next() {
  static const uint64_t token = RunToken();
  static unsigned long line = 0;
  char value[64];
  std::snprintf(value, sizeof value, "%ld-%016llx-%lu", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(token), ++line);
  return LineMark(std::string("APP_LINE=") + value);
}

bool LineMark::In(std::string_view environment) const {
  while (!environment.empty()) {
    const size_t end = environment.find('\0');
    if (environment.substr(0, end) == entry_) return true;
    if (end == std::string_view::npos) return false;
    environment.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace sys
