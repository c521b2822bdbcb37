#pragma once

#include <string>

namespace deploy {

// The answers to the questions both commands open with, the first fields of both records. Each
// command's record adds what it asks besides; the summary prints each record in its own order.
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

// The base services, each true when it runs as a release of its own: the last fields of both
// records.
struct BaseServices {
  bool EtcdEnabled = false;
  bool RedisEnabled = false;
  bool KafkaEnabled = false;
};

}  // namespace deploy
