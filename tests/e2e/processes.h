#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// True once `done` holds, checking every 10 ms for at most `seconds`.
template <typename Done>
bool Within(int seconds, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The seconds since `start`.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ProcessGone(pid_t pid);

// The state letter of process `pid` ("R", "S", "Z", ...), or "" once it is gone.
std::string StateOf(pid_t pid);

// True while `pid` runs: neither gone nor a zombie.
bool Running(pid_t pid);

// The processes still alive in process group `group`. An orphan that has ended counts as gone
// though it waits, a zombie, for init.
std::vector<pid_t> LiveProcessesIn(pid_t group);

// The zombies whose parent is `parent`.
int ZombiesUnder(pid_t parent);

// True when nothing of the run in `group` is left; anything left is killed, so that no test
// leaves a process behind.
bool NothingLeft(pid_t group);

// The process ID written in `path`, 0 while there is none.
pid_t PidIn(const std::string& path);

}  // namespace e2e
