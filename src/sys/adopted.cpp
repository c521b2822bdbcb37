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

// What /proc/<pid>/stat says of a process that a stop may be meant for.
struct ProcessFacts {
  bool running = false;  // not a zombie
  pid_t parent = 0;
  pid_t session = 0;
  unsigned long long start_time = 0;  // clock ticks after boot
};

// Reads the facts of process `pid` (its decimal number); false when that cannot be done (the
// process has gone).
bool ReadFacts(const char* pid, ProcessFacts* facts) {
  char path[64];
  std::strcpy(path, "/proc/");
  std::strncat(path, pid, sizeof path - 16);
  std::strcat(path, "/stat");
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char stat[1024];
  const ssize_t got = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (got <= 0) return false;
  stat[got] = '\0';
  // "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  // cutime cstime priority nice threads itrealvalue starttime ...", where comm may hold blanks
  // and parentheses.
  const char* after_name = std::strrchr(stat, ')');
  if (after_name == nullptr || after_name[1] != ' ' || after_name[2] == '\0') return false;
  facts->running = after_name[2] != 'Z';
  const char* field = after_name + 3;  // the parent, the 4th field
  unsigned long long values[19];
  for (unsigned long long& value : values) {
    char* end = nullptr;
    value = std::strtoull(field, &end, 10);
    if (end == field) return false;
    field = end;
  }
  facts->parent = static_cast<pid_t>(values[0]);
  facts->session = static_cast<pid_t>(values[2]);
  facts->start_time = values[18];
  return true;
}

bool IsNumber(const char* name) {
  return *name != '\0' && std::strspn(name, "0123456789") == std::strlen(name);
}

// Calls `take(pid, facts)` for each living child of the tool that /proc shows.
template <typename Take>
void ForEachLivingChild(Take take) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    if (!IsNumber(entry->d_name)) continue;
    ProcessFacts facts;
    if (!ReadFacts(entry->d_name, &facts) || facts.parent != self || !facts.running) continue;
    take(static_cast<pid_t>(std::atol(entry->d_name)), facts);
  }
  ::closedir(proc);
}

// True when /proc is this process's own: /proc/self names the process ID that getpid() gives.
bool ProcIsOwn() {
  char link[32];
  const ssize_t got = ::readlink("/proc/self", link, sizeof link - 1);
  if (got <= 0) return false;
  link[got] = '\0';
  return IsNumber(link) && std::atol(link) == ::getpid();
}

// True when the tool has no child at all, ended or running.
bool NoChildren() {
  siginfo_t info = {};
  int got;
  do {
    got = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
  } while (got < 0 && errno == EINTR);
  return got < 0 && errno == ECHILD;
}

}  // namespace

void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

EarlierChildren EarlierChildren::Now() {
  EarlierChildren earlier;
  if (NoChildren()) return earlier;
  ForEachLivingChild([&](pid_t pid, const ProcessFacts& facts) {
    earlier.known_.push_back({pid, facts.start_time});
  });
  return earlier;
}

bool EarlierChildren::Holds(pid_t pid, unsigned long long start_time) const {
  for (const Known& known : known_) {
    if (known.pid == pid && known.start_time == start_time) return true;
  }
  return false;
}

bool SignalLeftBehind(pid_t except, const EarlierChildren& earlier, int signal) {
  // Checked now rather than at start: a stop is rare, a start is every run.
  if (!ProcIsOwn()) return false;
  const pid_t session = ::getsid(0);
  ForEachLivingChild([&](pid_t pid, const ProcessFacts& facts) {
    if (pid == except || facts.session != session || earlier.Holds(pid, facts.start_time)) return;
    ::kill(pid, signal);
  });
  return true;
}

void ReapEndedBut(pid_t own, bool* own_ended) {
  for (;;) {
    // WNOWAIT names an ended child without reaping it, so that the line's own child stays for
    // its owner; each other one is then reaped by its process ID.
    siginfo_t info = {};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (info.si_pid == 0) return;
    if (info.si_pid == own) {
      *own_ended = true;
      return;
    }
    pid_t got;
    do {
      got = ::waitpid(info.si_pid, nullptr, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return;
  }
}

void ReapEndedChildren() {
  pid_t got;
  do {
    got = ::waitpid(-1, nullptr, WNOHANG);
  } while (got > 0 || (got < 0 && errno == EINTR));
}

}  // namespace sys
