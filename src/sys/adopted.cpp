#include "sys/adopted.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/fd.h"
#include "sys/read_file.h"

namespace sys {
namespace {

// What /proc/<pid>/stat says of a process that a stop or an interrupt may be meant for.
struct ProcessFacts {
  bool running = false;  // not a zombie
  pid_t parent = 0;
  pid_t session = 0;
};

// Reads the facts of process `pid` (its decimal number); false when that cannot be done (the
// process has gone).
bool ReadFacts(const char* pid, ProcessFacts* facts) {
  std::string stat;
  if (ReadSmallFile(std::string("/proc/") + pid + "/stat", &stat) || stat.empty()) return false;
  // "pid (comm) state ppid pgrp session ...", where comm may hold blanks and parentheses.
  const char* after_name = std::strrchr(stat.c_str(), ')');
  if (after_name == nullptr || after_name[1] != ' ' || after_name[2] == '\0') return false;
  facts->running = after_name[2] != 'Z';
  const char* field = after_name + 3;  // the parent, the 4th field
  unsigned long long values[3];
  for (unsigned long long& value : values) {
    char* end = nullptr;
    value = std::strtoull(field, &end, 10);
    if (end == field) return false;
    field = end;
  }
  facts->parent = static_cast<pid_t>(values[0]);
  facts->session = static_cast<pid_t>(values[2]);
  return true;
}

bool IsNumber(const char* name) {
  return *name != '\0' && std::strspn(name, "0123456789") == std::strlen(name);
}

// Calls `take(pid, name, facts)` for each process that /proc shows, `name` being its entry.
template <typename Take>
void ForEachProcess(Take take) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  while (const dirent* entry = ::readdir(proc)) {
    if (!IsNumber(entry->d_name)) continue;
    ProcessFacts facts;
    if (!ReadFacts(entry->d_name, &facts)) continue;
    take(static_cast<pid_t>(std::atol(entry->d_name)), entry->d_name, facts);
  }
  ::closedir(proc);
}

// True when process `pid` (its decimal number) carries `mark`; false too when its environment
// cannot be read (a set-user-ID or non-dumpable process of another user, one that has ended).
bool Carries(const char* pid, const LineMark& mark) {
  std::string environment;
  if (ReadSmallFile(std::string("/proc/") + pid + "/environ", &environment)) return false;
  return mark.In(environment);
}

// pidfd_open(2) and pidfd_send_signal(2) by their numbers: the C library's header declares them
// for C alone.
int OpenPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void SignalThrough(int pidfd, int signal) {
  ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// True when /proc is this process's own: /proc/self names the process ID that getpid() gives.
bool ProcIsOwn() {
  char link[32];
  const ssize_t got = ::readlink("/proc/self", link, sizeof link - 1);
  if (got <= 0) return false;
  link[got] = '\0';
  return IsNumber(link) && std::atol(link) == ::getpid();
}

}  // namespace

bool AdoptOrphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

bool SignalLeftBehind(pid_t except, const LineMark& mark, int signal) {
  // Checked now rather than at start: a stop is rare, a start is every run.
  if (!ProcIsOwn()) return false;
  const pid_t self = ::getpid();
  const pid_t session = ::getsid(0);
  ForEachProcess([&](pid_t pid, const char* name, const ProcessFacts& facts) {
    if (facts.parent != self || !facts.running || pid == except || facts.session != session) {
      return;
    }
    // The tool's child until the tool reaps it, which only this thread does: its process ID
    // names it still when the signal goes out.
    if (Carries(name, mark)) ::kill(pid, signal);
  });
  return true;
}

bool SignalLine(pid_t except, const LineMark& mark, int signal) {
  if (!ProcIsOwn()) return false;
  const pid_t self = ::getpid();
  const pid_t session = ::getsid(0);
  bool pidfds = true;
  ForEachProcess([&](pid_t pid, const char* name, const ProcessFacts& seen) {
    // What /proc showed so far only narrows the search: it may have been another process's.
    if (!pidfds || pid == self || pid == except || !seen.running || seen.session != session) {
      return;
    }
    // From here until the process is reaped its process ID names it, however soon it ends: what
    // /proc now says is of the process that the pidfd holds, unless that one has been reaped,
    // and then the signal through the pidfd goes nowhere.
    const Fd process(OpenPidfd(pid));
    if (!process.valid()) {
      if (errno == ENOSYS) pidfds = false;
      return;
    }
    ProcessFacts facts;
    if (!ReadFacts(name, &facts) || !facts.running || facts.session != session ||
        !Carries(name, mark)) {
      return;
    }
    SignalThrough(process.get(), signal);
  });
  return pidfds;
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
