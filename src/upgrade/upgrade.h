#pragma once

#include <string>
#include <vector>

#include "deploy/run_lines.h"
#include "dialogue/console.h"

namespace upgrade {

// The upgrade parameters, in the order the dialogue fills and the summary prints them.
struct Args {
  std::string Namespace;
  std::string KubeConfig;
  std::string ClusterName;
  std::string ImageRegistry;
  std::string Mode;
  bool Persistence = false;
  std::string StorageClass;
  std::string DeployEnv;
  std::string ExternalDomain;
  std::string httpProtocolMenu;
  std::string ExportType;
  std::string BaseServiceModel;  // "all": inside the main chart; "Separate": releases of their own
  bool EtcdEnabled = false;
  bool RedisEnabled = false;
  bool KafkaEnabled = false;
};

// Upgrades the stack in place: the chosen base services as releases of their own (in the
// separate mode), then the main chart with its values file.
class CommandUpgrade {
 public:
  std::string Help() const;
  // Asks on standard input and output and runs each line through the shell; 1 after success,
  // -1 at the first failing line. The arguments are ignored.
  int Run(const std::vector<std::string>& args) const;
  std::string Synopsis() const;
};

// The whole upgrade run against a given console and line runner.
int RunUpgrade(dialogue::Console& console, const deploy::LineRunner& run);

}  // namespace upgrade
