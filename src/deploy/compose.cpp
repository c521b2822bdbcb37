#include "deploy/compose.h"

#include <utility>

#include "deploy/quote.h"
#include "deploy/settings.h"
#include "text/shell_quote.h"

namespace deploy {

std::string ExpandOtherArgs(std::string_view typed) {
  std::string expanded;
  if (typed.empty()) return expanded;
  // For "a=1,b=2" the comma is at 3, dropping 4 characters leaves "b=2", and the next search finds
  // none and ends the loop. Every comma splits, even inside a value.
  for (;;) {
    size_t comma = typed.find(',');
    expanded += " --set ";
    expanded += QuoteAnswer(typed.substr(0, comma));
    if (comma == std::string_view::npos) break;
    typed.remove_prefix(comma + 1);
  }
  return expanded;
}

std::string BaseArgs(const ClusterArgs& a, std::string_view typedOtherArgs) {
  return ExpandOtherArgs(typedOtherArgs) + " --set global.mode=" + QuoteAnswer(a.Mode) +
         "   --set global.persistence=" + std::string(FlagText(a.Persistence)) +
         " --set global.storageClass=" + QuoteAnswer(a.StorageClass) +
         " --set global.imageRegistry=" + QuoteAnswer(a.ImageRegistry) + " -n " +
         QuoteAnswer(a.Namespace) + " --kubeconfig " + QuoteAnswer(a.KubeConfig);
}

std::string ReleaseName(const ClusterArgs& a) {
  if (a.DeployEnv == "TAMRIX") return "vek-" + QuoteAnswer(a.Namespace);
  return "vek";
}

std::string Uri(const ClusterArgs& a) {
  const std::string_view nameSpace = a.Namespace;
  const std::string_view clusterName = a.ClusterName;
  std::string host(nameSpace);
  host += '.';
  host += clusterName;
  host += '.';
  host += internalDomainSuffix;
  // Ordinary names keep their double quotes; anything else is single-quoted whole, since inside
  // double quotes bash would still expand $, ` and \.
  if (text::ShellQuote(nameSpace) == nameSpace && text::ShellQuote(clusterName) == clusterName) {
    return '"' + host + '"';
  }
  return text::ShellQuoteShown(host);
}

std::string MainChartArgs(SetArgs setArgs, const ClusterArgs& a, std::string_view baseArgs) {
  return std::string(setArgs.text) + " --set global.url.host=" + Uri(a) +
         " --set vek.deployEnv=" + QuoteAnswer(a.DeployEnv) +
         " --set vek.externalDomain=" + QuoteAnswer(a.ExternalDomain) +
         " --set vek.exportType=" + QuoteAnswer(a.ExportType) +
         " --set global.httpProtocol=" + QuoteAnswer(a.httpProtocolMenu) + " " +
         std::string(baseArgs);
}

sys::Error RefuseNul(const ClusterArgs& a, std::string_view typedOtherArgs) {
  const std::pair<std::string_view, std::string_view> answers[] = {
      {"Namespace", a.Namespace},
      {"KubeConfig", a.KubeConfig},
      {"ClusterName", a.ClusterName},
      {"ImageRegistry", a.ImageRegistry},
      {"Mode", a.Mode},
      {"StorageClass", a.StorageClass},
      {"DeployEnv", a.DeployEnv},
      {"$httpProtocol", a.httpProtocolMenu},
      {"ExternalDomain", a.ExternalDomain},
      {"ExportType", a.ExportType},
      {"Others", typedOtherArgs},
  };
  for (const auto& [label, answer] : answers) {
    if (answer.find('\0') == std::string_view::npos) continue;
    return "the answer for " + std::string(label) +
           " holds a NUL byte, which no argument can carry";
  }
  return {};
}

}  // namespace deploy
