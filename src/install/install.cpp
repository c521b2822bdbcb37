#include "install/install.h"

#include <unistd.h>

#include "deploy/compose.h"
#include "deploy/questions.h"
#include "deploy/summary.h"
#include "pips/cmd.h"

namespace install {

std::string CommandInstall::Help() const { return "help"; }

int CommandInstall::Run(const std::vector<std::string>& /*args*/) const {
  dialogue::Input in(STDIN_FILENO);
  sys::Output out(STDOUT_FILENO);
  dialogue::Console console{in, out};
  return RunInstall(console, [](std::string_view line) { return pips::RunCmd(line, {}); });
}

std::string CommandInstall::Synopsis() const { return "foo command Synopsis"; }

int RunInstall(dialogue::Console& console, const deploy::LineRunner& run) {
  Args installArgs;
  std::string otherArgs;

  deploy::AskClusterQuestions(console, installArgs);
  dialogue::ChooseOne(console, "Please select  enabled etcd", deploy::FlagOptions(true),
                      deploy::StoreFlag(installArgs.EtcdEnabled));
  dialogue::ChooseOne(console, "Please select  enabled redis ", deploy::FlagOptions(true),
                      deploy::StoreFlag(installArgs.RedisEnabled));
  dialogue::ChooseOne(console, "Please select  enabled kafka", deploy::FlagOptions(true),
                      deploy::StoreFlag(installArgs.KafkaEnabled));
  dialogue::AskText(console, "Please input others args", otherArgs);

  const Args& a = installArgs;
  deploy::PrintSummary(console.out, {
                                        {"Namespace:\t", a.Namespace},
                                        {"KubeConfig:\t", a.KubeConfig},
                                        {"ClusterName:\t", a.ClusterName},
                                        {"ImageRegistry:\t", a.ImageRegistry},
                                        {"Mode:\t", a.Mode},
                                        {"Persistence:\t", deploy::FlagText(a.Persistence)},
                                        {"StorageClass:\t", a.StorageClass},
                                        {"DeployEnv:\t", a.DeployEnv},
                                        {"$httpProtocol:\t", a.httpProtocolMenu},
                                        {"ExternalDomain:\t", a.ExternalDomain},
                                        {"ExportType:\t", a.ExportType},
                                        {"EtcdEnabled:\t", deploy::FlagText(a.EtcdEnabled)},
                                        {"RedisEnabled:\t", deploy::FlagText(a.RedisEnabled)},
                                        {"KafkaEnabled:\t", deploy::FlagText(a.KafkaEnabled)},
                                        {"Others:\t", otherArgs},
                                    });

  otherArgs = deploy::ExpandOtherArgs(otherArgs);
  const std::string baseArgs = deploy::BaseArgs(otherArgs, a.Mode, a.Persistence, a.StorageClass,
                                                a.ImageRegistry, a.Namespace, a.KubeConfig);

  std::vector<deploy::CommandLine> lines;
  if (a.EtcdEnabled) {
    std::string installEtcdCommand = "helm install etcd ./vek/charts/etcd  " + baseArgs + " ";
    lines.push_back({"[INFO] use this command install etcd ", std::move(installEtcdCommand)});
  }
  if (a.RedisEnabled) {
    std::string installRedisCommand = "helm install redis ./vek/charts/redis  " + baseArgs;
    lines.push_back({"[INFO] use this command install redis ", std::move(installRedisCommand)});
  }
  if (a.KafkaEnabled) {
    std::string installKafkaCommand = "helm install kafka ./vek/charts/kafka  " + baseArgs;
    lines.push_back({"[INFO] use this command install kafka ", std::move(installKafkaCommand)});
  }

  // Enabled base services are installed above as releases of their own, so the main chart
  // never deploys them itself.
  const std::string releaseName = deploy::ReleaseName(a.DeployEnv, a.Namespace);
  const std::string uri = deploy::Uri(a.Namespace, a.ClusterName);
  std::string installVEKCommand =
      "helm install " + releaseName + " ./vek " +
      deploy::MainChartArgs(deploy::kSetArgsDisabled, uri, a.DeployEnv, a.ExternalDomain,
                            a.ExportType, a.httpProtocolMenu, baseArgs);
  lines.push_back({"[INFO] use this command install vek ", std::move(installVEKCommand)});

  return deploy::AnnounceAndRun(console.out, lines, run) ? 1 : -1;
}

}  // namespace install
