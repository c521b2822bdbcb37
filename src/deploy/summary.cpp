#include "deploy/summary.h"

#include "deploy/compose.h"
#include "text/controls.h"

namespace deploy {

void PrintSummary(sys::Output& out, const std::vector<SummaryLine>& lines) {
  out.Line("this is your install params");
  for (const SummaryLine& line : lines) {
    std::string text(line.label);
    text += ' ';
    // As typed, but for the characters shown escaped: raw, an answer could move the cursor and
    // erase what the operator is about to confirm, or show its text in another order than the
    // order Helm gets it in.
    text += text::EscapeShown(line.value);
    out.Line(text);
  }
}

void PrintSummary(sys::Output& out, const ClusterArgs& a, const BaseServices& services,
                  SummaryOrder order, std::string_view otherArgs) {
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
                        {"EtcdEnabled:\t", FlagText(services.EtcdEnabled)},
                        {"RedisEnabled:\t", FlagText(services.RedisEnabled)},
                        {"KafkaEnabled:\t", FlagText(services.KafkaEnabled)},
                        {"Others:\t", otherArgs},
                    });
}

}  // namespace deploy
