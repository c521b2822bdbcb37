#include "sys/child.h"

#include <sys/wait.h>

#include <cerrno>

namespace sys {

Child::~Child() {
  if (pid_ > 0) Wait();
}

int Child::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  pid_ = -1;
  return got < 0 ? -1 : status;
}

}  // namespace sys
