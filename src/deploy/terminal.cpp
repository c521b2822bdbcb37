/*
 * Wires a deploy run to the process's own descriptors; reader and writer live until the run
 * returns.
 */
#include "deploy/terminal.h"

#include <unistd.h>

#include "pips/cmd.h"

namespace deploy {

int RunOnTerminal(DeployRun deploy) {
  dialogue::Input in(STDIN_FILENO);
  sys::Output out(STDOUT_FILENO);
  dialogue::Console console{in, out};
  return deploy(console, [](std::string_view line) { return pips::RunCmd(line, {}); });
}

}  // namespace deploy
