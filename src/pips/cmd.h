#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/error.h"

namespace pips {

// The descriptors a line's output goes to: the child's standard output and standard error are
// relayed to them, and the message of a start failure is written to `out`.
struct LineOutput {
  int out = 1;
  int err = 2;
};

// Runs `command` through `bash -c` with the tool's environment, `env` ("NAME=value", a later entry
// winning) and the line's mark (APP_LINE), standard input from /dev/null, relaying both output
// streams as the data arrives; no error when the child exited with status 0. Returns once the
// child has ended and its streams have ended, or, after a stop or an interrupt (which fail the
// line; pips/line_watch says whom they reach), once the grace period is over.
sys::Error RunCmd(std::string_view command, const std::vector<std::string>& env,
                  LineOutput console = {});

}  // namespace pips
