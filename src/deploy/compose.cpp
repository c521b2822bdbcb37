#include "deploy/compose.h"

#include "deploy/quote.h"
#include "deploy/settings.h"
#include "text/shell_quote.h"

namespace deploy {

std::string ExpandOtherArgs(std::string_view typed) {
  std::string expanded;
  if (typed.empty()) return expanded;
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
  std::string args = ExpandOtherArgs(typedOtherArgs);
  args += " --set global.mode=";
  args += QuoteAnswer(a.Mode);
  args += "   --set global.persistence=";
  args += FlagText(a.Persistence);
  args += " --set global.storageClass=";
  args += QuoteAnswer(a.StorageClass);
  args += " --set global.imageRegistry=";
  args += QuoteAnswer(a.ImageRegistry);
  args += " -n ";
  args += QuoteAnswer(a.Namespace);
  args += " --kubeconfig ";
  args += QuoteAnswer(a.KubeConfig);
  return args;
}

std::string ReleaseName(std::string_view deployEnv, std::string_view nameSpace) {
  if (deployEnv == "TAMRIX") return "vek-" + QuoteAnswer(nameSpace);
  return "vek";
}

std::string Uri(std::string_view nameSpace, std::string_view clusterName) {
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

std::string MainChartArgs(std::string_view setArgs, const ClusterArgs& a,
                          std::string_view baseArgs) {
  std::string args(setArgs);
  args += " --set global.url.host=";
  args += Uri(a.Namespace, a.ClusterName);
  args += " --set vek.deployEnv=";
  args += QuoteAnswer(a.DeployEnv);
  args += " --set vek.externalDomain=";
  args += QuoteAnswer(a.ExternalDomain);
  args += " --set vek.exportType=";
  args += QuoteAnswer(a.ExportType);
  args += " --set global.httpProtocol=";
  args += QuoteAnswer(a.httpProtocolMenu);
  args += " ";
  args += baseArgs;
  return args;
}

}  // namespace deploy
