#pragma once

// A file that a running program was started from: the system refuses to open it for writing
// (ETXTBSY), to root as well, for as long as the program runs. That makes a start-up file that can
// be read but not written, whoever runs the test.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "file_text.h"

class BusyFile {
 public:
  // Makes `path` a copy of /bin/sleep with `lines` after it (each line found as ever, since the
  // program's bytes end in a line of their own), and starts it.
  BusyFile(const std::string& path, const std::string& lines) {
    WriteText(path, ReadText("/bin/sleep") + "\n" + lines, 0755);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("600"), nullptr};
    char* envp[] = {nullptr};
    // posix_spawn returns once the program runs, or has failed to start.
    const int error = ::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp);
    if (error != 0) {
      ADD_FAILURE() << "spawn " << path << ": " << std::strerror(error);
      pid_ = -1;
    }
  }
  ~BusyFile() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  BusyFile(const BusyFile&) = delete;
  BusyFile& operator=(const BusyFile&) = delete;

 private:
  pid_t pid_ = -1;
};
