#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/output.h"

namespace deploy {

struct SummaryLine {
  std::string_view label;  // ends in a tab, e.g. "Namespace:\t"
  std::string_view value;
};

// "true" or "false", as flags print in the summary and on the command lines.
std::string_view FlagText(bool flag);

// Prints the collected parameters, one "label value" line each, in the order given.
void PrintSummary(sys::Output& out, const std::vector<SummaryLine>& lines);

}  // namespace deploy
