#include "deploy/questions.h"

#include "deploy/settings.h"

namespace deploy {

std::vector<dialogue::MenuOption> TextOptions(std::initializer_list<std::string_view> texts) {
  std::vector<dialogue::MenuOption> options;
  for (std::string_view text : texts) {
    dialogue::MenuOption option;
    option.Text = std::string(text);
    option.Value = std::string(text);
    // Read before the push, so it is true for the first text only.
    option.IsDefault = options.empty();
    options.push_back(std::move(option));
  }
  return options;
}

std::vector<dialogue::MenuOption> FlagOptions(bool true_first) {
  std::vector<dialogue::MenuOption> options(2);
  options[0].Text = true_first ? "true" : "false";
  // Must hold a bool: StoreFlag reads it with std::get<bool>, which throws on a string.
  options[0].Value = true_first;
  options[0].IsDefault = true;
  options[1].Text = true_first ? "false" : "true";
  options[1].Value = !true_first;
  return options;
}

void AskClusterQuestions(dialogue::Console& console, ClusterArgs& args) {
  dialogue::AskText(console, "Please input install namespace", args.Namespace);
  dialogue::AskText(console, "Please input kube config file", args.KubeConfig);
  dialogue::AskText(console, "Please input kube cluster name (default is cluster01) ",
                    args.ClusterName);
  if (args.ClusterName.empty()) args.ClusterName = "cluster01";
  dialogue::AskText(
      console, "Please input image Registry (default is " + std::string(defaultImageRegistry) + ")",
      args.ImageRegistry);
  if (args.ImageRegistry.empty()) args.ImageRegistry = defaultImageRegistry;
  dialogue::ChooseOne(console, "Please select mode", TextOptions({"Standard", "HA"}),
                      StoreText(args.Mode));
  dialogue::ChooseOne(console, "Please select  enabled persistence", FlagOptions(true),
                      StoreFlag(args.Persistence));
  if (args.Persistence) {
    dialogue::AskText(console, "Please input storage class name", args.StorageClass);
  } else {
    args.StorageClass = "default";
  }
  dialogue::ChooseOne(console, "Please select  deploy env", TextOptions({"STDK8S", "TAMRIX"}),
                      StoreText(args.DeployEnv));
  dialogue::ChooseOne(console, "Please select  httpProtocol  http or https",
                      TextOptions({"https", "http"}), StoreText(args.httpProtocolMenu));
  dialogue::ChooseOne(console, "Please select  service export type ",
                      TextOptions({"NodePort", "LoadBalancer", "Ingress"}),
                      StoreText(args.ExportType));
  dialogue::AskText(console, "Please input ExternalDomain ", args.ExternalDomain);
}

}  // namespace deploy
