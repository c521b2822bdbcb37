#include "deploy/summary.h"

#include "text/controls.h"

namespace deploy {

void PrintSummary(sys::Output& out, const std::vector<SummaryLine>& lines) {
  out.Line("this is your install params");
  for (const SummaryLine& line : lines) {
    std::string text(line.label);
    text += ' ';
    // As typed, but for the control characters: raw, an answer could move the cursor and erase
    // what the operator is about to confirm.
    text += text::EscapeControls(line.value);
    out.Line(text);
  }
}

}  // namespace deploy
