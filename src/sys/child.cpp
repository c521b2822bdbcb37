#include "sys/child.h"

#include <signal.h>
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

bool Child::TryWait(int* status) {
  if (pid_ <= 0) {
    *status = -1;
    return true;
  }
  pid_t got;
  do {
    got = ::waitpid(pid_, status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  if (got < 0) *status = -1;
  pid_ = -1;
  return true;
}

void Child::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

}  // namespace sys
