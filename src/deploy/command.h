#pragma once

#include <string>
#include <vector>

#include "deploy/run_lines.h"
#include "dialogue/console.h"

namespace deploy {

// A whole deploy run against a given console and line runner: 1 after success, -1 at the first
// failing line.
using DeployRun = int (*)(dialogue::Console& console, const LineRunner& run);

// Runs `deploy` on standard input and output, each line through the shell.
int RunOnTerminal(DeployRun deploy);

// A deploy command of the command table, around the run that asks its questions and runs its
// lines.
template <DeployRun Deploy>
class Command {
 public:
  std::string Help() const { return "help"; }
  // Asks on standard input and output and runs each line through the shell; 1 after success,
  // -1 at the first failing line. The arguments are ignored.
  int Run(const std::vector<std::string>& /*args*/) const { return RunOnTerminal(Deploy); }
  std::string Synopsis() const { return "foo command Synopsis"; }
};

}  // namespace deploy
