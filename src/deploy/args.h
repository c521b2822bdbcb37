#pragma once

#include <string>

namespace deploy {

// The answers to the questions both commands open with. Each command's record adds the answers
// of its own questions; the summary sets the order in which each command prints them.
struct ClusterArgs {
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
};

}  // namespace deploy
