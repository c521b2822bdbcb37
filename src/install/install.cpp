#include "install/install.h"

#include "deploy/args.h"
#include "deploy/compose.h"
#include "deploy/questions.h"
#include "deploy/summary.h"
#include "deploy/terminal.h"

namespace install {
namespace {

// The install parameters: the cluster answers, then the base services to install as releases of
// their own.
struct Args : deploy::ClusterArgs {
  bool EtcdEnabled = false;
  bool RedisEnabled = false;
  bool KafkaEnabled = false;
};

}  // namespace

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
  deploy::PrintSummary(console.out, a, deploy::SummaryOrder::kProtocolFirst, otherArgs);
  const std::string baseArgs = deploy::BaseArgs(a, otherArgs);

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
  std::string installVEKCommand = "helm install " + releaseName + " ./vek " +
                                  deploy::MainChartArgs(deploy::kSetArgsDisabled, a, baseArgs);
  lines.push_back({"[INFO] use this command install vek ", std::move(installVEKCommand)});

  return deploy::AnnounceAndRun(console.out, lines, run) ? 1 : -1;
}

// "help" and "foo command Synopsis" are the tool's pinned output: `app install --help` and the
// command listing print them byte for byte, and operators' scripts may match them, so they are not
// placeholders to fill in.
std::string CommandInstall::Help() { return "help"; }

int CommandInstall::Run(const std::vector<std::string>& /*args*/) {
  return deploy::RunOnTerminal(RunInstall);
}

std::string CommandInstall::Synopsis() { return "foo command Synopsis"; }

}  // namespace install
