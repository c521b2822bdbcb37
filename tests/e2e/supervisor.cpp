#include "supervisor.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every process by its parent.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...", where comm may hold blanks and parentheses.
    const std::string stat = Read(entry.path() / "stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 1));
    char state = 0;
    pid_t parent = 0;
    if (fields >> state >> parent) children.emplace(parent, std::stoi(name));
  }
  return children;
}

std::vector<pid_t> PidsBelow(pid_t top) {
  const std::multimap<pid_t, pid_t> children = ChildrenByParent();
  std::vector<pid_t> below;
  std::vector<pid_t> todo = {top};
  while (!todo.empty()) {
    const pid_t parent = todo.front();
    todo.erase(todo.begin());
    const auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      below.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return below;
}

std::string Describe(pid_t pid) {
  std::string command = Read("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(command.begin(), command.end(), '\0', ' ');
  while (!command.empty() && command.back() == ' ') command.pop_back();
  if (command.empty()) {
    command = Read("/proc/" + std::to_string(pid) + "/comm");
    if (!command.empty() && command.back() == '\n') command.pop_back();
    command = "[" + command + "]";
  }
  if (command.size() > 160) command = command.substr(0, 157) + "...";
  return std::to_string(pid) + ": " + command;
}

void Reap() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Kills everything below this process and reaps it, 10 seconds at most: a process that waits on a
// file system whose server has just been killed gets its error and ends.
void EndAllBelow() {
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    Reap();
    const std::vector<pid_t> below = PidsBelow(::getpid());
    if (below.empty() || Clock::now() > give_up) return;
    for (const pid_t pid : below) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Print(const std::string& head, const std::vector<std::string>& processes) {
  std::string text = "app-e2e: " + head + "\n";
  for (const std::string& process : processes) text += "  " + process + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void EndBy(int signal) {
  // The case has left its core file, if any: this one would tell nothing.
  const rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

int CaseDeadline() {
  const char* value = std::getenv("APP_CASE_DEADLINE");
  return value == nullptr ? 0 : std::max(0, std::atoi(value));
}

std::vector<std::string> ProcessesBelow(int top) {
  std::vector<std::string> described;
  for (const pid_t pid : PidsBelow(top)) described.push_back(Describe(pid));
  return described;
}

bool SuperviseCase(int deadline_seconds, int* status) {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return true;
  // Held from before the fork, so that none is lost; the case gets back the mask it had.
  sigset_t watched, before;
  sigemptyset(&watched);
  for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&watched, signal);
  ::sigprocmask(SIG_BLOCK, &watched, &before);
  const pid_t supervisor = ::getpid();
  const pid_t case_pid = ::fork();
  if (case_pid < 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    return true;
  }
  if (case_pid == 0) {
    // Should the supervisor itself be killed, the case goes with it rather than on alone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != supervisor) ::raise(SIGKILL);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return true;
  }

  const auto deadline = Clock::now() + std::chrono::seconds(deadline_seconds);
  int case_status = 0;
  bool case_ended = false, late = false;
  int stopped_by = 0;
  while (!case_ended && !late && stopped_by == 0) {
    for (int got_status = 0;;) {
      const pid_t got = ::waitpid(-1, &got_status, WNOHANG);
      if (got <= 0) break;
      if (got == case_pid) {
        case_status = got_status;
        case_ended = true;
      }
    }
    if (case_ended) break;
    long wait_ms = 3'600'000;
    if (deadline_seconds > 0) {
      wait_ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (wait_ms <= 0) {
        late = true;
        break;
      }
    }
    const timespec wait = {wait_ms / 1000, (wait_ms % 1000) * 1'000'000};
    const int signal = ::sigtimedwait(&watched, nullptr, &wait);
    if (signal > 0 && signal != SIGCHLD) stopped_by = signal;
  }

  if (late) {
    Print("the case ran past its deadline of " + std::to_string(deadline_seconds) +
              " s (APP_CASE_DEADLINE); ending it and all it started:",
          ProcessesBelow(supervisor));
  }
  if (!case_ended) ::kill(case_pid, SIGKILL);
  if (case_ended) {
    const std::vector<std::string> left = ProcessesBelow(supervisor);
    if (!left.empty()) Print("ending what the case left running:", left);
  }
  EndAllBelow();

  if (stopped_by != 0) EndBy(stopped_by);
  if (late) {
    *status = 1;
  } else if (WIFSIGNALED(case_status)) {
    EndBy(WTERMSIG(case_status));
  } else {
    *status = WEXITSTATUS(case_status);
  }
  return false;
}

}  // namespace e2e
