#include "sys/adopted.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sys {
namespace {

// The parent of process `pid` from /proc/<pid>/stat, and whether it still runs; false when that
// cannot be read (the process has gone).
bool ReadParent(const char* pid, pid_t* parent, bool* running) {
  char path[64];
  std::strcpy(path, "/proc/");
  std::strncat(path, pid, sizeof path - 16);
  std::strcat(path, "/stat");
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char stat[512];
  const ssize_t got = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (got <= 0) return false;
  stat[got] = '\0';
  // "pid (comm) state ppid ...", where comm may hold blanks and parentheses.
  const char* after_name = std::strrchr(stat, ')');
  if (after_name == nullptr || after_name[1] != ' ' || after_name[2] == '\0') return false;
  *running = after_name[2] != 'Z';
  char* end = nullptr;
  *parent = static_cast<pid_t>(std::strtol(after_name + 3, &end, 10));
  return end != after_name + 3;
}

}  // namespace

void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

void SignalChildrenBut(pid_t except, int signal) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    if (std::strspn(entry->d_name, "0123456789") != std::strlen(entry->d_name)) continue;
    pid_t parent = 0;
    bool running = false;
    if (!ReadParent(entry->d_name, &parent, &running) || parent != self || !running) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid != except) ::kill(pid, signal);
  }
  ::closedir(proc);
}

void ReapEndedChildren() {
  pid_t got;
  do {
    got = ::waitpid(-1, nullptr, WNOHANG);
  } while (got > 0 || (got < 0 && errno == EINTR));
}

}  // namespace sys
