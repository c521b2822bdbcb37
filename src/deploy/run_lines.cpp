#include "deploy/run_lines.h"

#include "sys/signal_policy.h"

namespace deploy {

bool AnnounceAndRun(sys::Output& out, const std::vector<CommandLine>& lines,
                    const LineRunner& run) {
  // A SIGTERM or SIGHUP waits here from the first line to the last: one that comes between two
  // lines ends the run before the next line starts, where the tool would otherwise die between
  // them. During a line the runner passes it on to the child and the line fails; while `out`
  // waits for a console that takes nothing, the write gives up after the grace period.
  sys::HeldSignals stop = sys::HoldStopSignals();
  sys::Error refusal;
  for (const CommandLine& command : lines) {
    if (command.wanted && !refusal) refusal = command.refusal;
  }
  for (const CommandLine& command : lines) {
    if (!command.wanted) continue;
    if (stop.TakePending() != 0) return false;
    out.Line(command.announcement);
    out.Line(command.line);
    // In the runner's own words for a line it could not start.
    if (refusal) {
      out.Line("cmd.Start() failed with '" + refusal.message() + "'");
      return false;
    }
    if (run(command.line)) return false;
  }
  return stop.TakePending() == 0;
}

}  // namespace deploy
