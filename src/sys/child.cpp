#include "sys/child.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace sys {
namespace {

Error WaitFailure(int error) { return ErrorText("wait", error); }

}  // namespace

Child::~Child() {
  int status = 0;
  // Only to reap it: a child that cannot be waited for has nobody left to tell.
  if (pid_ > 0) static_cast<void>(Wait(&status));
}

Error Child::Wait(int* status) {
  *status = -1;
  if (pid_ <= 0) return WaitFailure(ECHILD);
  pid_t got;
  do {
    got = ::waitpid(pid_, status, 0);
  } while (got < 0 && errno == EINTR);
  const int error = errno;
  pid_ = -1;
  if (got < 0) {
    *status = -1;
    return WaitFailure(error);
  }
  return {};
}

Error Child::TryWait(bool* ended, int* status) {
  *ended = true;
  if (pid_ <= 0) {
    *status = -1;
    return WaitFailure(ECHILD);
  }
  pid_t got;
  do {
    got = ::waitpid(pid_, status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  const int error = errno;
  // Zero means the child still runs, so pid_ is kept for a later wait.
  if (got == 0) {
    *ended = false;
    return {};
  }
  pid_ = -1;
  if (got < 0) {
    *status = -1;
    return WaitFailure(error);
  }
  return {};
}

void Child::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

}  // namespace sys
