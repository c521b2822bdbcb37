#pragma once

#include "deploy/run_lines.h"
#include "dialogue/console.h"

namespace deploy {

// A whole deploy run against a given console and line runner: 1 after success, -1 at the first
// failing line.
using DeployRun = int (*)(dialogue::Console& console, const LineRunner& run);

// Runs `deploy` on standard input and output, each line through the shell: what a command's
// `Run` does.
int RunOnTerminal(DeployRun deploy);

}  // namespace deploy
