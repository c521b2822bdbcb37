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

// Prints the collected parameters, one "label value" line each, in the order given.
void PrintSummary(sys::Output& out, const std::vector<SummaryLine>& lines);

}  // namespace deploy
