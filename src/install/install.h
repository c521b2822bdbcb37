#pragma once

#include <string>
#include <vector>

#include "deploy/run_lines.h"
#include "dialogue/console.h"

namespace install {

// The install parameters, in the order the dialogue fills and the summary prints them.
struct Args {
  std::string Namespace;
  std::string KubeConfig;
  std::string ClusterName;
  std::string ImageRegistry;
  std::string Mode;
  bool Persistence = false;
  std::string StorageClass;
  std::string DeployEnv;
  std::string httpProtocolMenu;
  std::string ExternalDomain;
  std::string ExportType;
  bool EtcdEnabled = false;
  bool RedisEnabled = false;
  bool KafkaEnabled = false;
};

// Installs the stack: the enabled base services as releases of their own, then the main chart.
class CommandInstall {
 public:
  std::string Help() const;
  // Asks on standard input and output and runs each line through the shell; 1 after success,
  // -1 at the first failing line. The arguments are ignored.
  int Run(const std::vector<std::string>& args) const;
  std::string Synopsis() const;
};

// The whole install run against a given console and line runner.
int RunInstall(dialogue::Console& console, const deploy::LineRunner& run);

}  // namespace install
