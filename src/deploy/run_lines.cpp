#include "deploy/run_lines.h"

namespace deploy {

bool AnnounceAndRun(sys::Output& out, const std::vector<CommandLine>& lines,
                    const LineRunner& run) {
  for (const CommandLine& command : lines) {
    out.Line(command.announcement);
    out.Line(command.line);
    if (run(command.line).has_value()) return false;
  }
  return true;
}

}  // namespace deploy
