/*
 * Prints a fixed heading, then joins each label and value with a blank after the label's tab.
 */
#include "deploy/summary.h"

namespace deploy {

void PrintSummary(sys::Output& out, const std::vector<SummaryLine>& lines) {
  out.Line("this is your install params");
  for (const SummaryLine& line : lines) {
    std::string text(line.label);
    text += ' ';
    text += line.value;
    out.Line(text);
  }
}

}  // namespace deploy
