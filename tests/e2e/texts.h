#pragma once

#include <string>

namespace e2e {

// The front end's own texts, as the operator sees them.
inline const std::string kListing =
    "Usage: app [--version] [--help] <command> [<args>]\n"
    "\n"
    "Available commands are:\n"
    "    install    foo command Synopsis\n"
    "    upgrade    foo command Synopsis\n"
    "\n";
// The final newline belongs to the printed text; the dispatch unit test expects the same message
// without it.
inline const std::string kBothFlags =
    "Either the autocomplete install or uninstall flag may be specified, but not both.\n";

// Question blocks, exactly as written; shared by both commands where they ask the same.
inline const std::string kNamespaceQ = "Please input install namespace\n";
inline const std::string kKubeConfigQ = "Please input kube config file\n";
// The space before the newline is part of the prompt, and trimming it would break an exact
// comparison.
inline const std::string kClusterQ = "Please input kube cluster name (default is cluster01) \n";
inline const std::string kRegistryQ =
    "Please input image Registry (default is registry.vek.local)\n";
inline const std::string kModeMenu = "Please select mode\n1) *Standard\n2) HA\n";
inline const std::string kPersistenceMenu =
    "Please select  enabled persistence\n1) *true\n2) false\n";
inline const std::string kStorageQ = "Please input storage class name\n";
inline const std::string kEnvMenu = "Please select  deploy env\n1) *STDK8S\n2) TAMRIX\n";
inline const std::string kProtocolMenu =
    "Please select  httpProtocol  http or https\n1) *https\n2) http\n";
inline const std::string kExportMenu =
    "Please select  service export type \n1) *NodePort\n2) LoadBalancer\n3) Ingress\n";
inline const std::string kDomainQ = "Please input ExternalDomain \n";
// Three questions in one string, which fixes their order as etcd, redis, kafka. Only the redis
// title has a space before its newline.
inline const std::string kInstallComponentMenus =
    "Please select  enabled etcd\n1) *true\n2) false\n"
    "Please select  enabled redis \n1) *true\n2) false\n"
    "Please select  enabled kafka\n1) *true\n2) false\n";
// The asterisk is on the second entry here, while in kModeMenu it is on the first.
inline const std::string kBaseModeMenu =
    "Please select  base service mode\n1) all in vek\n2) *separate deployment\n";
// Entry 1 is false here but true in kInstallComponentMenus, so the same typed number means the
// opposite in the two sets.
inline const std::string kUpgradeComponentMenus =
    "Please choose if you want to upgrade etcd\n1) *false\n2) true\n"
    "Please choose if you want to upgrade redis \n1) *false\n2) true\n"
    "Please choose if you want to upgrade kafka\n1) *false\n2) true\n";
inline const std::string kOthersQ = "Please input others args\n";

// Answers to every install question, the defaults but the namespace "demo" and persistence
// "false", that choose which base services get a Helm line of their own before the main chart's.
// Every service: etcd's line first, then redis's, kafka's, and the main chart's last.
inline const std::string kFourLines = "demo\n\n\n\n\n2\n\n\n\n\n1\n1\n1\n\n";
// etcd's line runs, then the main chart's.
inline const std::string kEtcdThenMain = "demo\n\n\n\n\n2\n\n\n\n\n1\n2\n2\n\n";
// No base service: only the main chart's line runs.
inline const std::string kMainOnly = "demo\n\n\n\n\n2\n\n\n\n\n2\n2\n2\n\n";

// How the tool announces a line before it runs it.
inline const std::string kEtcdAnnounced = "[INFO] use this command install etcd \n";
inline const std::string kMainAnnounced = "[INFO] use this command install vek \n";

}  // namespace e2e
