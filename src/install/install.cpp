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
struct Args : deploy::ClusterArgs, deploy::BaseServices {};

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
  deploy::PrintSummary(console.out, a, a, deploy::SummaryOrder::kProtocolFirst, otherArgs);
  const std::string baseArgs = deploy::BaseArgs(a, otherArgs);

  const std::string installEtcdCommand = "helm install etcd ./vek/charts/etcd  " + baseArgs + " ";
  const std::string installRedisCommand = "helm install redis ./vek/charts/redis  " + baseArgs;
  const std::string installKafkaCommand = "helm install kafka ./vek/charts/kafka  " + baseArgs;
  // Enabled base services are installed by the lines before it, as releases of their own, so the
  // main chart never deploys them itself.
  const std::string installVEKCommand =
      "helm install " + deploy::ReleaseName(a) + " ./vek " +
      deploy::MainChartArgs(deploy::kSetArgsDisabled, a, baseArgs);

  // The main chart line carries every answer, so its refusal stops the run before its first line.
  const std::vector<deploy::CommandLine> lines = {
      {a.EtcdEnabled, "[INFO] use this command install etcd ", installEtcdCommand},
      {a.RedisEnabled, "[INFO] use this command install redis ", installRedisCommand},
      {a.KafkaEnabled, "[INFO] use this command install kafka ", installKafkaCommand},
      {true, "[INFO] use this command install vek ", installVEKCommand,
       deploy::RefuseNul(a, otherArgs)},
  };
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
