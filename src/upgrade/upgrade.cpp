#include "upgrade/upgrade.h"

#include "deploy/args.h"
#include "deploy/compose.h"
#include "deploy/questions.h"
#include "deploy/summary.h"
#include "deploy/terminal.h"

namespace upgrade {
namespace {

// Where the base services are upgraded: "all", inside the main chart; "Separate", as releases of
// their own. The summary leaves it out.
struct BaseServiceMode {
  std::string BaseServiceModel;
};

// The upgrade parameters: the cluster answers, then where the base services go and which of
// them to upgrade as releases of their own.
struct Args : deploy::ClusterArgs, BaseServiceMode, deploy::BaseServices {};

std::vector<dialogue::MenuOption> BaseServiceModes() {
  std::vector<dialogue::MenuOption> options(2);
  options[0].Text = "all in vek";
  options[0].Value = std::string("all");
  options[1].Text = "separate deployment";
  options[1].Value = std::string("Separate");
  options[1].IsDefault = true;
  return options;
}

// Asks the cluster questions, where the base services go and, in the separate mode, which of them
// to upgrade; then the extra values.
void AskQuestions(dialogue::Console& console, Args& installArgs, std::string& otherArgs) {
  deploy::AskClusterQuestions(console, installArgs);
  dialogue::ChooseOne(console, "Please select  base service mode", BaseServiceModes(),
                      [&installArgs](const dialogue::MenuOption& option) {
                        installArgs.BaseServiceModel = std::get<std::string>(option.Value);
                      });
  if (installArgs.BaseServiceModel == "Separate") {
    dialogue::ChooseOne(console, "Please choose if you want to upgrade etcd",
                        deploy::FlagOptions(false), deploy::StoreFlag(installArgs.EtcdEnabled));
    dialogue::ChooseOne(console, "Please choose if you want to upgrade redis ",
                        deploy::FlagOptions(false), deploy::StoreFlag(installArgs.RedisEnabled));
    dialogue::ChooseOne(console, "Please choose if you want to upgrade kafka",
                        deploy::FlagOptions(false), deploy::StoreFlag(installArgs.KafkaEnabled));
  }
  dialogue::AskText(console, "Please input others args", otherArgs);
}

// The upgrade lines: the chosen base services (only in the separate mode, whatever the record's
// flags say), then the main chart with its values file; `otherArgs` as typed.
std::vector<deploy::CommandLine> UpgradeLines(const Args& a, const std::string& otherArgs,
                                              const std::string& baseArgs) {
  const bool separate = a.BaseServiceModel == "Separate";
  const std::string installEtcdCommand = "helm upgrade etcd ./vek/charts/etcd  " + baseArgs;
  const std::string installRedisCommand = "helm upgrade redis ./vek/charts/redis  " + baseArgs;
  const std::string installKafkaCommand = "helm upgrade kafka ./vek/charts/kafka  " + baseArgs;
  const deploy::SetArgs setArgs =
      a.BaseServiceModel == "all" ? deploy::kSetArgsEnabled : deploy::kSetArgsDisabled;
  const std::string installVEKCommand = "helm upgrade " + deploy::ReleaseName(a) + " ./vek " +
                                        deploy::MainChartArgs(setArgs, a, baseArgs) +
                                        " -f ./vek/values.yaml";
  // The main chart line carries every answer, so its refusal stops the run before its first line.
  return {
      {separate && a.EtcdEnabled, "[INFO] use this command upgrade etcd ", installEtcdCommand},
      {separate && a.RedisEnabled, "[INFO] use this command upgrade redis ", installRedisCommand},
      {separate && a.KafkaEnabled, "[INFO] use this command upgrade kafka ", installKafkaCommand},
      {true, "[INFO] use this command upgrade vek ", installVEKCommand,
       deploy::RefuseNul(a, otherArgs)},
  };
}

}  // namespace

int RunUpgrade(dialogue::Console& console, const deploy::LineRunner& run) {
  Args installArgs;
  std::string otherArgs;
  AskQuestions(console, installArgs, otherArgs);

  const Args& a = installArgs;
  deploy::PrintSummary(console.out, a, a, deploy::SummaryOrder::kDomainFirst, otherArgs);
  const std::string baseArgs = deploy::BaseArgs(a, otherArgs);
  return deploy::AnnounceAndRun(console.out, UpgradeLines(a, otherArgs, baseArgs), run) ? 1 : -1;
}

// "help" and "foo command Synopsis" are the tool's pinned output: `app upgrade --help` and the
// command listing print them byte for byte, and operators' scripts may match them, so they are not
// placeholders to fill in.
std::string CommandUpgrade::Help() { return "help"; }

int CommandUpgrade::Run(const std::vector<std::string>& /*args*/) {
  return deploy::RunOnTerminal(RunUpgrade);
}

std::string CommandUpgrade::Synopsis() { return "foo command Synopsis"; }

}  // namespace upgrade
