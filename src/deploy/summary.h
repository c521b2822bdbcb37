#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "deploy/args.h"
#include "sys/output.h"

namespace deploy {

struct SummaryLine {
  std::string_view label;  // ends in a tab, e.g. "Namespace:\t"
  std::string_view value;
};

// Prints the collected parameters, one "label value" line each, in the order given.
void PrintSummary(sys::Output& out, const std::vector<SummaryLine>& lines);

// Which of the protocol and external-domain lines a command's summary prints first: install's
// summary has the protocol first, upgrade's the domain.
enum class SummaryOrder { kProtocolFirst, kDomainFirst };

// Prints a command's record: the cluster answers (the protocol and external-domain lines in
// `order`), the base services, then the extra values as the operator typed them. A record passes
// itself as both `a` and `services`.
void PrintSummary(sys::Output& out, const ClusterArgs& a, const BaseServices& services,
                  SummaryOrder order, std::string_view otherArgs);

}  // namespace deploy
