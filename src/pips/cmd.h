#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/error.h"

namespace pips {

// Where a run's output goes: the child's standard output and standard error are relayed to
// these descriptors, and the message of a start failure is written to `out`.
struct Console {
  int out = 1;
  int err = 2;
};

// Runs `command` through `bash -c`, with the tool's environment plus `env` ("NAME=value" entries,
// a later entry winning) and, last, the line's mark (sys::LineMark, APP_LINE), standard input
// from /dev/null, and both output streams relayed as the data arrives. Returns once the child has
// ended and all its output has been relayed: no error when it exited with status 0, else one that
// describes the failure. A stop signal (SIGTERM or SIGHUP, unless ignored on entry) that comes
// meanwhile is passed on to the child, and to what the line left running, and makes the line
// fail, however the child ends; one that is pending when the call begins fails it before
// anything starts. An interrupt fails the line too (pips/line_watch says whom it reaches).
sys::Error RunCmd(std::string_view command, const std::vector<std::string>& env,
                  Console console = {});

}  // namespace pips
