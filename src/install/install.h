#pragma once

#include <string>
#include <vector>

#include "deploy/run_lines.h"
#include "dialogue/console.h"

namespace install {

// The whole install run against a given console and line runner: the enabled base services as
// releases of their own, then the main chart.
int RunInstall(dialogue::Console& console, const deploy::LineRunner& run);

// Installs the stack. It holds no data, so its operations need no object.
struct CommandInstall {
  static std::string Help();
  // Asks on standard input and output and runs each line through the shell; 1 after success,
  // -1 at the first failing line. The arguments are ignored.
  static int Run(const std::vector<std::string>& args);
  static std::string Synopsis();
};

}  // namespace install
