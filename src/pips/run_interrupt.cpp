#include "pips/run_interrupt.h"

namespace pips {
namespace {

// Written by the thread that runs the lines and read by main on the same thread once the command
// is over: no second thread ever sees it.
int recorded = 0;

}  // namespace

void RecordRunInterrupt(int signal) {
  if (recorded == 0) recorded = signal;
}

int TakeRunInterrupt() {
  const int signal = recorded;
  recorded = 0;
  return signal;
}

}  // namespace pips
