#pragma once

namespace pips {

// The interrupt (SIGINT or SIGQUIT) that stopped a run, kept from the line that learnt of it to
// the end of main, which ends the tool by it. Only RunCmd records one; the first recorded counts.
void RecordRunInterrupt(int signal);

// The interrupt recorded, 0 when none was; main takes it once, after the run.
int TakeRunInterrupt();

}  // namespace pips
