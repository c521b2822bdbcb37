#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "deploy/settings.h"
#include "dialogue/ask_text.h"
#include "dialogue/choose_one.h"

namespace deploy {

// Menu options labelled by `texts`, the first of them the default; the value is the text.
std::vector<dialogue::MenuOption> TextOptions(std::initializer_list<std::string_view> texts);

// The two options "true" and "false" (or "false" and "true"), the first of them the default.
std::vector<dialogue::MenuOption> FlagOptions(bool true_first);

// A menu action that stores the chosen option's text.
inline auto StoreText(std::string& field) {
  return [&field](const dialogue::MenuOption& option) { field = option.Text; };
}

// A menu action that stores the chosen option's truth value.
inline auto StoreFlag(bool& field) {
  return [&field](const dialogue::MenuOption& option) { field = std::get<bool>(option.Value); };
}

// The questions that open both the install and the upgrade dialogue, in their order: namespace
// to external domain. `Record` is the install or the upgrade parameter record.
template <typename Record>
void AskClusterQuestions(dialogue::Console& console, Record& args) {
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
