#pragma once

#include <string>
#include <vector>

#include "deploy/run_lines.h"
#include "dialogue/console.h"

namespace upgrade {

// The whole upgrade run against a given console and line runner: the chosen base services as
// releases of their own (in the separate mode), then the main chart with its values file.
int RunUpgrade(dialogue::Console& console, const deploy::LineRunner& run);

// Upgrades the stack in place. It holds no data, so its operations need no object.
struct CommandUpgrade {
  static std::string Help();
  // Asks on standard input and output and runs each line through the shell; 1 after success,
  // -1 at the first failing line. The arguments are ignored.
  static int Run(const std::vector<std::string>& args);
  static std::string Synopsis();
};

}  // namespace upgrade
