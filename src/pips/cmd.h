#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pips {

// Where a run's output goes: the child's standard output and standard error are relayed to
// these descriptors, and the message of a start failure is written to `out`.
struct Streams {
  int out = 1;
  int err = 2;
};

// Runs `command` through `bash -c`, with the tool's environment plus `env` ("NAME=value" entries,
// a later entry winning), standard input from /dev/null, and both output streams relayed as the
// data arrives. Returns once the child has ended and all its output has been relayed: nothing
// when it exited with status 0, else a description of the failure.
std::optional<std::string> RunCmd(std::string_view command, const std::vector<std::string>& env,
                                  Streams streams = {});

}  // namespace pips
