#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "deploy/args.h"
#include "deploy/compose.h"
#include "sys/output.h"

namespace deploy {

struct SummaryLine {
  std::string_view label;  // ends in a tab, e.g. "Namespace:\t"
  std::string_view value;
};

// Prints the collected parameters, one "label value" line each, in the order given.
void PrintSummary(sys::Output& out, const std::vector<SummaryLine>& lines);

// Which of the protocol and external-domain lines a command's summary prints first: each
// command prints them in the order of its own record.
enum class SummaryOrder { kProtocolFirst, kDomainFirst };

// Prints a command's record: the cluster answers, the three base-service flags, then the extra
// values as the operator typed them.
template <typename Record>
void PrintSummary(sys::Output& out, const Record& a, SummaryOrder order,
                  std::string_view otherArgs) {
  const SummaryLine protocol{"$httpProtocol:\t", a.httpProtocolMenu};
  const SummaryLine domain{"ExternalDomain:\t", a.ExternalDomain};
  const bool protocolFirst = order == SummaryOrder::kProtocolFirst;
  PrintSummary(out, {
                        {"Namespace:\t", a.Namespace},
                        {"KubeConfig:\t", a.KubeConfig},
                        {"ClusterName:\t", a.ClusterName},
                        {"ImageRegistry:\t", a.ImageRegistry},
                        {"Mode:\t", a.Mode},
                        {"Persistence:\t", FlagText(a.Persistence)},
                        {"StorageClass:\t", a.StorageClass},
                        {"DeployEnv:\t", a.DeployEnv},
                        protocolFirst ? protocol : domain,
                        protocolFirst ? domain : protocol,
                        {"ExportType:\t", a.ExportType},
                        {"EtcdEnabled:\t", FlagText(a.EtcdEnabled)},
                        {"RedisEnabled:\t", FlagText(a.RedisEnabled)},
                        {"KafkaEnabled:\t", FlagText(a.KafkaEnabled)},
                        {"Others:\t", otherArgs},
                    });
}

}  // namespace deploy
