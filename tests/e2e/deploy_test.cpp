// Whole install and upgrade runs through the binary, with a `helm` that records its arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

const std::string kClusterQuestions =
    kNamespaceQ + kKubeConfigQ + kClusterQ + kRegistryQ + kModeMenu + kPersistenceMenu;
const std::string kEnvQuestions = kEnvMenu + kProtocolMenu + kExportMenu + kDomainQ;

const std::string kBase =
    " --set a=1 --set b=2 --set global.mode=Standard   --set global.persistence=true"
    " --set global.storageClass=fast --set global.imageRegistry=registry:5000 -n demo"
    " --kubeconfig /root/.kube/config";

TEST(Deploy, InstallWorkedExample) {
  Sandbox d;
  RunResult r = d.Run({"install"},
                      "demo\n/root/.kube/config\n\nregistry:5000\n1\n1\nfast\n1\n1\n1\napps\n"
                      "1\n1\n2\na=1,b=2\n");
  const std::string etcd = "helm install etcd ./vek/charts/etcd  " + kBase + " ";
  const std::string redis = "helm install redis ./vek/charts/redis  " + kBase;
  const std::string vek =
      "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
      " --set kafka.enabled=false --set global.url.host=\"demo.cluster01.cluster.local\""
      " --set vek.deployEnv=STDK8S --set vek.externalDomain=apps --set vek.exportType=NodePort"
      " --set global.httpProtocol=https " +
      kBase;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            kClusterQuestions + kStorageQ + kEnvQuestions + kInstallComponentMenus + kOthersQ +
                "this is your install params\n"
                "Namespace:\t demo\nKubeConfig:\t /root/.kube/config\n"
                "ClusterName:\t cluster01\nImageRegistry:\t registry:5000\n"
                "Mode:\t Standard\nPersistence:\t true\nStorageClass:\t fast\n"
                "DeployEnv:\t STDK8S\n$httpProtocol:\t https\nExternalDomain:\t apps\n"
                "ExportType:\t NodePort\nEtcdEnabled:\t true\nRedisEnabled:\t true\n"
                "KafkaEnabled:\t false\nOthers:\t a=1,b=2\n"
                "[INFO] use this command install etcd \n" +
                etcd + "\nfake helm: install etcd done\n" +
                "[INFO] use this command install redis \n" + redis +
                "\nfake helm: install redis done\n" + "[INFO] use this command install vek \n" +
                vek + "\nfake helm: install vek done\n");
  // What bash hands to Helm: the words after "helm", the url host without its quotes.
  EXPECT_EQ(d.helm.Calls(), (std::vector<Strings>{HelmArgs(etcd), HelmArgs(redis), HelmArgs(vek)}));
}

TEST(Deploy, UpgradeWorkedExamples) {
  const std::string main_values =
      " --set global.url.host=\"demo.east.cluster.local\" --set vek.deployEnv=TAMRIX"
      " --set vek.externalDomain=apps --set vek.exportType=Ingress --set global.httpProtocol=http"
      "  --set global.mode=HA   --set global.persistence=false --set global.storageClass=default"
      " --set global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config"
      " -f ./vek/values.yaml";
  const std::string answers =
      "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n";
  const std::string summary_tail =
      "this is your install params\n"
      "Namespace:\t demo\nKubeConfig:\t /root/.kube/config\nClusterName:\t east\n"
      "ImageRegistry:\t registry:5000\nMode:\t HA\nPersistence:\t false\n"
      "StorageClass:\t default\nDeployEnv:\t TAMRIX\nExternalDomain:\t apps\n"
      "$httpProtocol:\t http\nExportType:\t Ingress\n";
  const std::string& base_menu = kBaseModeMenu;
  const std::string& component_menus = kUpgradeComponentMenus;
  const std::string kafka =
      "helm upgrade kafka ./vek/charts/kafka   --set global.mode=HA   --set "
      "global.persistence=false"
      " --set global.storageClass=default --set global.imageRegistry=registry:5000 -n demo"
      " --kubeconfig /root/.kube/config";
  struct Case {
    std::string name, answers, menus, flags;
    Strings lines;
  } cases[] = {
      {"all in vek",
       answers + "1\n\n",
       base_menu,
       "false\nfalse\nfalse",
       {"helm upgrade vek-demo ./vek --set etcd.enabled=true  --set redis.enabled=true"
        " --set kafka.enabled=true" +
        main_values}},
      {"separate",
       answers + "2\n1\n\n2\n\n",
       base_menu + component_menus,
       "false\nfalse\ntrue",
       {kafka,
        "helm upgrade vek-demo ./vek --set etcd.enabled=false  --set redis.enabled=false"
        " --set kafka.enabled=false" +
            main_values}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox d;
    RunResult r = d.Run({"upgrade"}, c.answers);
    EXPECT_EQ(r.status, 1);
    std::string expected = kClusterQuestions + kEnvQuestions + c.menus + kOthersQ + summary_tail;
    std::string flags = c.flags;
    for (std::string name : {"EtcdEnabled", "RedisEnabled", "KafkaEnabled"}) {
      expected += name + ":\t " + flags.substr(0, flags.find('\n')) + "\n";
      flags.erase(0, flags.find('\n') == std::string::npos ? flags.size() : flags.find('\n') + 1);
    }
    expected += "Others:\t \n";
    std::vector<Strings> calls;
    for (const std::string& line : c.lines) {
      std::string release = Words(line)[2];
      std::string announced = release.starts_with("vek") ? "vek" : release;
      expected += "[INFO] use this command upgrade " + announced + " \n" + line +
                  "\nfake helm: upgrade " + release + " done\n";
      calls.push_back(HelmArgs(line));
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(d.helm.Calls(), calls);
  }
}

TEST(Deploy, StopsAtTheFirstFailingLine) {
  Sandbox d;
  d.helm.FailOn("redis", 7);
  RunResult r = d.Run({"install"}, "demo\n\n\n\n\n2\n\n\n\n\n\n\n\n\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "fake helm: install redis fails\n");
  const std::string tail = "fake helm: install etcd done\n[INFO] use this command install redis \n";
  ASSERT_NE(r.out.find(tail), std::string::npos);
  // Nothing after the failed line: no kafka or main chart announcement, no message of its own.
  EXPECT_TRUE(r.out.ends_with(" -n demo --kubeconfig \n"));
  EXPECT_EQ(r.out.find("install kafka "), std::string::npos);
  EXPECT_EQ(r.out.find("install vek "), std::string::npos);
  ASSERT_EQ(d.helm.Calls().size(), 2u);
  EXPECT_EQ(d.helm.Calls()[1][1], "redis");
}

TEST(Deploy, ShellCharactersInEveryAnswerReachHelmLiterally) {
  // Each hostile answer would run `touch` if the shell interpreted it; none may.
  const std::string canary = "/tmp/app-e2e-canary";
  std::filesystem::remove(canary);
  // Answers are single words, so ${IFS} stands in for blanks.
  const Strings hostile = {
      "n;touch${IFS}" + canary,
      "$(touch${IFS}" + canary + ")",
      "`touch${IFS}" + canary + "`",
      "c'&&touch${IFS}" + canary + "&&'",
      "r|touch${IFS}" + canary,
      "s>x;touch${IFS}" + canary,
      "d\"$(touch${IFS}" + canary + ")\"",
      "k=v;touch${IFS}" + canary + ",e=$(touch${IFS}" + canary + ")",
  };
  for (const std::string& command : {std::string("install"), std::string("upgrade")}) {
    SCOPED_TRACE(command);
    Sandbox d;
    // Namespace, kubeconfig, cluster, registry; mode, persistence, storage class; env TAMRIX
    // (so the namespace is in the release name too), protocol, export; domain; then the rest.
    std::string answers = hostile[0] + "\n" + hostile[1] + "\n" + hostile[2] + "\n" + hostile[3] +
                          "\n\n1\n" + hostile[5] + "\n2\n\n\n" + hostile[6] + "\n";
    answers += command == "install" ? "1\n1\n1\n" : "2\n2\n2\n2\n";
    answers += hostile[7] + "\n";
    RunResult r = d.Run({command}, answers);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(canary));
    std::vector<Strings> calls = d.helm.Calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const Strings& call : calls) {
      const std::string base[] = {"--set",        "k=v;touch${IFS}" + canary,
                                  "--set",        "e=$(touch${IFS}" + canary + ")",
                                  "--set",        "global.mode=Standard",
                                  "--set",        "global.persistence=true",
                                  "--set",        "global.storageClass=" + hostile[5],
                                  "--set",        "global.imageRegistry=" + hostile[3],
                                  "-n",           hostile[0],
                                  "--kubeconfig", hostile[1]};
      ASSERT_GE(call.size(), std::size(base));
      EXPECT_TRUE(
          std::equal(std::begin(base), std::end(base),
                     call.end() - std::ssize(base) - (call.back() == "./vek/values.yaml" ? 2 : 0)));
    }
    const Strings& vek = calls.back();
    EXPECT_EQ(vek[1], "vek-" + hostile[0]);
    EXPECT_EQ(vek[10], "global.url.host=" + hostile[0] + "." + hostile[2] + ".cluster.local");
    EXPECT_EQ(vek[14], "vek.externalDomain=" + hostile[6]);
  }
}

TEST(Deploy, ControlCharactersInAnswersNeverReachTheTerminalRaw) {
  // An answer holding cursor moves and erasures (ESC [1A, ESC [2K), a bell, a delete and a C1
  // CSI (U+009B) could rewrite what the operator sees: each shows escaped in the summary and in
  // the announced line, which is still the very line that runs, and Helm gets the bytes typed.
  const std::string name_space = "de\x1b[2Kmo";
  const std::string others =
      "note=\x1b[1A\x1b[2K\x07\x7f,csi=\xc2\x9b"
      "2J";
  Sandbox d;
  const RunResult r =
      d.Run({"install"}, name_space + "\n\n\n\n\n2\n\n\n\n\n2\n2\n2\n" + others + "\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, "");
  for (const std::string raw : {"\x1b", "\x07", "\x7f", "\xc2\x9b"}) {
    EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
  }
  EXPECT_NE(r.out.find("Namespace:\t de\\x1b[2Kmo\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Others:\t note=\\x1b[1A\\x1b[2K\\x07\\x7f,csi=\\xc2\\x9b2J\n"),
            std::string::npos)
      << r.out;
  const std::string line =
      "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
      " --set kafka.enabled=false --set global.url.host=$'de\\x1b[2Kmo.cluster01.cluster.local'"
      " --set vek.deployEnv=STDK8S --set vek.externalDomain= --set vek.exportType=NodePort"
      " --set global.httpProtocol=https  --set $'note=\\x1b[1A\\x1b[2K\\x07\\x7f'"
      " --set $'csi=\\xc2\\x9b2J' --set global.mode=Standard   --set global.persistence=false"
      " --set global.storageClass=default --set global.imageRegistry=registry.vek.local"
      " -n $'de\\x1b[2Kmo' --kubeconfig ";
  EXPECT_TRUE(r.out.ends_with("[INFO] use this command install vek \n" + line +
                              "\nfake helm: install vek done\n"))
      << r.out;
  const std::vector<Strings> calls = d.helm.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const Strings& vek = calls[0];
  ASSERT_GE(vek.size(), 30u);
  EXPECT_EQ(vek[10], "global.url.host=" + name_space + ".cluster01.cluster.local");
  EXPECT_EQ(vek[20], "note=\x1b[1A\x1b[2K\x07\x7f");
  EXPECT_EQ(vek[22],
            "csi=\xc2\x9b"
            "2J");
  EXPECT_EQ(vek[vek.size() - 2], name_space);
}

}  // namespace
}  // namespace e2e
