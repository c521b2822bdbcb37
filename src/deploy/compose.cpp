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

std::string BaseArgs(std::string_view otherArgs, std::string_view mode, bool persistence,
                     std::string_view storageClass, std::string_view imageRegistry,
                     std::string_view nameSpace, std::string_view kubeConfig) {
  std::string args(otherArgs);
  args += " --set global.mode=";
  args += QuoteAnswer(mode);
  args += "   --set global.persistence=";
  args += FlagText(persistence);
  args += " --set global.storageClass=";
  args += QuoteAnswer(storageClass);
  args += " --set global.imageRegistry=";
  args += QuoteAnswer(imageRegistry);
  args += " -n ";
  args += QuoteAnswer(nameSpace);
  args += " --kubeconfig ";
  args += QuoteAnswer(kubeConfig);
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
  return text::ShellQuote(host);
}

std::string MainChartArgs(std::string_view setArgs, std::string_view uri,
                          std::string_view deployEnv, std::string_view externalDomain,
                          std::string_view exportType, std::string_view httpProtocol,
                          std::string_view baseArgs) {
  std::string args(setArgs);
  args += " --set global.url.host=";
  args += uri;
  args += " --set vek.deployEnv=";
  args += QuoteAnswer(deployEnv);
  args += " --set vek.externalDomain=";
  args += QuoteAnswer(externalDomain);
  args += " --set vek.exportType=";
  args += QuoteAnswer(exportType);
  args += " --set global.httpProtocol=";
  args += QuoteAnswer(httpProtocol);
  args += " ";
  args += baseArgs;
  return args;
}

std::string BaseArgs(const ClusterArgs& a, std::string_view typedOtherArgs) {
  return BaseArgs(ExpandOtherArgs(typedOtherArgs), a.Mode, a.Persistence, a.StorageClass,
                  a.ImageRegistry, a.Namespace, a.KubeConfig);
}

std::string MainChartArgs(std::string_view setArgs, const ClusterArgs& a,
                          std::string_view baseArgs) {
  return MainChartArgs(setArgs, Uri(a.Namespace, a.ClusterName), a.DeployEnv, a.ExternalDomain,
                       a.ExportType, a.httpProtocolMenu, baseArgs);
}

}  // namespace deploy
