#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/error.h"
#include "sys/output.h"

namespace deploy {

// Runs one composed command line: no error on success, else what went wrong.
using LineRunner = std::function<sys::Error(std::string_view line)>;

// One Helm command line a run may have, the line that announces it, and whether the operator's
// answers call for it. Each command writes its announcements and line formats literally, odd
// blanks included (the doubled ones, the install etcd line's trailing one): they are the tool's
// exact interface, which operators' scripts may match byte for byte, so they stay.
struct CommandLine {
  bool wanted;
  std::string_view announcement;
  std::string line;
  // Set when the line must not run (an answer it carries holds a NUL byte).
  sys::Error refusal = {};
};

// Announces (the announcement, then the line itself) and runs each wanted line in order, passing
// over the others. Stops at the first line that fails, before the next one is announced; true
// when every line succeeded. When any wanted line is refused, none runs: the first wanted line is
// announced and fails to start with the refusal, as a line the runner could not start.
// SIGTERM and SIGHUP are held for the whole run: one that comes stops it before the next line
// is announced, and the run has failed. One that comes while an announcement waits for a console
// that takes nothing (a paused terminal, a pipe nobody reads) stops it once the console has
// taken the announcement, or once the grace period is over and the announcement given up.
bool AnnounceAndRun(sys::Output& out, const std::vector<CommandLine>& lines, const LineRunner& run);

}  // namespace deploy
