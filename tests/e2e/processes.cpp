#include "processes.h"

#include <signal.h>

#include <filesystem>
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

struct Stat {
  char state = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

// "pid (comm) state ppid pgrp ...", where comm may hold blanks and parentheses.
bool ReadStat(const std::filesystem::path& dir, Stat* stat) {
  const std::string text = ReadFile(dir / "stat");
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return false;
  std::istringstream fields(text.substr(end + 1));
  return static_cast<bool>(fields >> stat->state >> stat->parent >> stat->group);
}

template <typename Take>
void ForEachProcess(Take take) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    Stat stat;
    if (ReadStat(entry.path(), &stat)) take(static_cast<pid_t>(std::stol(name)), stat);
  }
}

}  // namespace

bool ProcessGone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

std::string StateOf(pid_t pid) {
  Stat stat;
  if (!ReadStat("/proc/" + std::to_string(pid), &stat)) return "";
  return std::string(1, stat.state);
}

bool Running(pid_t pid) {
  const std::string state = StateOf(pid);
  return !state.empty() && state != "Z";
}

std::vector<pid_t> LiveProcessesIn(pid_t group) {
  std::vector<pid_t> live;
  ForEachProcess([&](pid_t pid, const Stat& stat) {
    if (stat.group == group && stat.state != 'Z') live.push_back(pid);
  });
  return live;
}

int ZombiesUnder(pid_t parent) {
  int zombies = 0;
  ForEachProcess([&](pid_t, const Stat& stat) {
    if (stat.parent == parent && stat.state == 'Z') ++zombies;
  });
  return zombies;
}

bool NothingLeft(pid_t group) {
  // A process that the stop ended closes its streams before it becomes a zombie, so the tool
  // may have seen the streams end and exited while it was still on its way out.
  if (Within(5, [&] { return LiveProcessesIn(group).empty(); })) return true;
  ::kill(-group, SIGKILL);
  return false;
}

pid_t PidIn(const std::string& path) {
  const std::string text = ReadFile(path);
  if (text.empty() || text.back() != '\n') return 0;
  return static_cast<pid_t>(std::stol(text));
}

}  // namespace e2e
