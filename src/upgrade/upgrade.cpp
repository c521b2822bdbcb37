#include "upgrade/upgrade.h"

#include <unistd.h>

#include "deploy/compose.h"
#include "deploy/questions.h"
#include "deploy/summary.h"
#include "pips/cmd.h"

namespace upgrade {
namespace {

std::vector<dialogue::MenuOption> BaseServiceModes() {
  std::vector<dialogue::MenuOption> options(2);
  options[0].Text = "all in vek";
  options[0].Value = std::string("all");
  options[1].Text = "separate deployment";
  options[1].Value = std::string("Separate");
  options[1].IsDefault = true;
  return options;
}

}  // namespace

std::string CommandUpgrade::Help() const { return "help"; }

int CommandUpgrade::Run(const std::vector<std::string>& /*args*/) const {
  dialogue::Input in(STDIN_FILENO);
  sys::Output out(STDOUT_FILENO);
  dialogue::Console console{in, out};
  return RunUpgrade(console, [](std::string_view line) { return pips::RunCmd(line, {}); });
}

std::string CommandUpgrade::Synopsis() const { return "foo command Synopsis"; }

int RunUpgrade(dialogue::Console& console, const deploy::LineRunner& run) {
  Args installArgs;
  std::string otherArgs;

  deploy::AskClusterQuestions(console, installArgs);
  dialogue::ChooseOne(console, "Please select  base service mode", BaseServiceModes(),
                      [&installArgs](const dialogue::MenuOption& option) {
                        installArgs.BaseServiceModel = std::get<std::string>(option.Value);
                      });
  const bool separate = installArgs.BaseServiceModel == "Separate";
  if (separate) {
    dialogue::ChooseOne(console, "Please choose if you want to upgrade etcd",
                        deploy::FlagOptions(false), deploy::StoreFlag(installArgs.EtcdEnabled));
    dialogue::ChooseOne(console, "Please choose if you want to upgrade redis ",
                        deploy::FlagOptions(false), deploy::StoreFlag(installArgs.RedisEnabled));
    dialogue::ChooseOne(console, "Please choose if you want to upgrade kafka",
                        deploy::FlagOptions(false), deploy::StoreFlag(installArgs.KafkaEnabled));
  }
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
                                        {"ExternalDomain:\t", a.ExternalDomain},
                                        {"$httpProtocol:\t", a.httpProtocolMenu},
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
  if (separate && a.EtcdEnabled) {
    std::string installEtcdCommand = "helm upgrade etcd ./vek/charts/etcd  " + baseArgs;
    lines.push_back({"[INFO] use this command upgrade etcd ", std::move(installEtcdCommand)});
  }
  if (separate && a.RedisEnabled) {
    std::string installRedisCommand = "helm upgrade redis ./vek/charts/redis  " + baseArgs;
    lines.push_back({"[INFO] use this command upgrade redis ", std::move(installRedisCommand)});
  }
  if (separate && a.KafkaEnabled) {
    std::string installKafkaCommand = "helm upgrade kafka ./vek/charts/kafka  " + baseArgs;
    lines.push_back({"[INFO] use this command upgrade kafka ", std::move(installKafkaCommand)});
  }

  const std::string_view setArgs =
      a.BaseServiceModel == "all" ? deploy::kSetArgsEnabled : deploy::kSetArgsDisabled;
  const std::string releaseName = deploy::ReleaseName(a.DeployEnv, a.Namespace);
  const std::string uri = deploy::Uri(a.Namespace, a.ClusterName);
  std::string installVEKCommand =
      "helm upgrade " + releaseName + " ./vek " +
      deploy::MainChartArgs(setArgs, uri, a.DeployEnv, a.ExternalDomain, a.ExportType,
                            a.httpProtocolMenu, baseArgs) +
      " -f ./vek/values.yaml";
  lines.push_back({"[INFO] use this command upgrade vek ", std::move(installVEKCommand)});

  return deploy::AnnounceAndRun(console.out, lines, run) ? 1 : -1;
}

}  // namespace upgrade
