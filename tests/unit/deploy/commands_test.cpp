// The install and upgrade runs end to end against a scripted console and a recording runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/install.h"
#include "upgrade/upgrade.h"

namespace {

struct Recorded {
  std::string out;
  std::vector<std::string> lines;
  int result = 0;
};

// Runs a command with `answers` as its input; the line whose text contains `fail_on` fails.
template <typename RunFn>
Recorded RunWith(RunFn run_command, const std::string& answers, const std::string& fail_on = "") {
  // The output object writes through a pointer into this record, so the record is made first and
  // outlives it.
  Recorded recorded;
  dialogue::Input in(answers);
  sys::Output out(&recorded.out);
  dialogue::Console console{in, out};
  // Takes the place of the shell: nothing is run, and the line is recorded before the failure
  // check, so a failing line is counted too.
  recorded.result = run_command(console, [&](std::string_view line) -> sys::Error {
    recorded.lines.emplace_back(line);
    if (!fail_on.empty() && line.find(fail_on) != std::string_view::npos)
      return std::string("exit status 1");
    return {};
  });
  return recorded;
}

// Compared character for character, so the leading blank and the three blanks after the mode have
// to stay.
const std::string kBase =
    " --set a=1 --set b=2 --set global.mode=Standard   --set global.persistence=true"
    " --set global.storageClass=fast --set global.imageRegistry=registry:5000 -n demo"
    " --kubeconfig /root/.kube/config";

// One answer per line, in the order the questions come. The empty third line takes the default
// cluster name, cluster01. After the mode, the 1 for persistence brings up the storage class
// question that fast answers. The 1, 1, 2 after apps mean etcd yes, redis yes, kafka no.
const std::string kInstallAnswers =
    "demo\n/root/.kube/config\n\nregistry:5000\n1\n1\nfast\n1\n1\n1\napps\n1\n1\n2\na=1,b=2\n";

TEST(Install, WorkedExample) {
  Recorded r = RunWith(install::RunInstall, kInstallAnswers);
  // The run returns 1 on success and -1 on failure, not the usual 0.
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0], "helm install etcd ./vek/charts/etcd  " + kBase + " ");
  EXPECT_EQ(r.lines[1], "helm install redis ./vek/charts/redis  " + kBase);
  // The main chart turns off all three components: etcd and redis have just been installed from
  // their own charts, and kafka was declined.
  EXPECT_EQ(r.lines[2],
            "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
            " --set kafka.enabled=false --set global.url.host=\"demo.cluster01.cluster.local\""
            " --set vek.deployEnv=STDK8S --set vek.externalDomain=apps"
            " --set vek.exportType=NodePort --set global.httpProtocol=https " +
                kBase);
  // One unbroken block, so the search checks the order too. The commands are taken from the
  // recorded lines, which proves that the announced text is what was run.
  const std::string summary =
      "this is your install params\n"
      "Namespace:\t demo\nKubeConfig:\t /root/.kube/config\nClusterName:\t cluster01\n"
      "ImageRegistry:\t registry:5000\nMode:\t Standard\nPersistence:\t true\n"
      "StorageClass:\t fast\nDeployEnv:\t STDK8S\n$httpProtocol:\t https\n"
      "ExternalDomain:\t apps\nExportType:\t NodePort\nEtcdEnabled:\t true\n"
      "RedisEnabled:\t true\nKafkaEnabled:\t false\nOthers:\t a=1,b=2\n"
      "[INFO] use this command install etcd \n" +
      r.lines[0] + "\n[INFO] use this command install redis \n" + r.lines[1] +
      "\n[INFO] use this command install vek \n" + r.lines[2] + "\n";
  EXPECT_NE(r.out.find(summary), std::string::npos) << r.out;
}

TEST(Install, StopsAtTheFirstFailingLine) {
  // The etcd line passes and the redis line is the one that fails; vek is then neither run nor
  // announced.
  Recorded r = RunWith(install::RunInstall, kInstallAnswers, "redis");
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.out.find("command install vek"), std::string::npos);
}

// No line at all is not the same as blank lines: the menu answers stay empty or false here, while
// cluster name, storage class and registry still get their defaults.
TEST(Install, EmptyInputGivesDefaultsOfAnEmptyRecord) {
  Recorded r = RunWith(install::RunInstall, "");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0],
            "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
            " --set kafka.enabled=false --set global.url.host=\".cluster01.cluster.local\""
            " --set vek.deployEnv= --set vek.externalDomain= --set vek.exportType="
            " --set global.httpProtocol=  --set global.mode=   --set global.persistence=false"
            " --set global.storageClass=default --set global.imageRegistry=registry.vek.local -n "
            " --kubeconfig ");
}

// Follows the three enabled flags on the main chart's line. The closing values file goes to this
// chart and not to the kafka one below.
const std::string kUpgradeMain =
    " --set global.url.host=\"demo.east.cluster.local\" --set vek.deployEnv=TAMRIX"
    " --set vek.externalDomain=apps --set vek.exportType=Ingress --set global.httpProtocol=http "
    " --set global.mode=HA   --set global.persistence=false --set global.storageClass=default"
    " --set global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config"
    " -f ./vek/values.yaml";

TEST(Upgrade, AllInVek) {
  Recorded r = RunWith(upgrade::RunUpgrade,
                       "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n1\n\n");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  // All in vek means the main chart carries the components, so their flags are true here, although
  // the summary shows false because those questions were not asked.
  EXPECT_EQ(r.lines[0],
            "helm upgrade vek-demo ./vek --set etcd.enabled=true  --set redis.enabled=true"
            " --set kafka.enabled=true" +
                kUpgradeMain);
  EXPECT_EQ(r.out.find("Please choose"), std::string::npos);
  EXPECT_NE(r.out.find("ExternalDomain:\t apps\n$httpProtocol:\t http\n"), std::string::npos);
  EXPECT_NE(r.out.find("EtcdEnabled:\t false\nRedisEnabled:\t false\nKafkaEnabled:\t false\n"
                       "Others:\t \n[INFO] use this command upgrade vek \n"),
            std::string::npos);
}

TEST(Upgrade, SeparateDeployment) {
  // After apps, 2 picks separate deployment, then 1, 1, 2 mean no, no, yes: the upgrade menus list
  // false first, the reverse of the install answers.
  Recorded r =
      RunWith(upgrade::RunUpgrade,
              "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n2\n1\n1\n2\n\n");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "helm upgrade kafka ./vek/charts/kafka   --set global.mode=HA   --set "
            "global.persistence=false --set global.storageClass=default --set "
            "global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config");
  EXPECT_EQ(r.lines[1],
            "helm upgrade vek-demo ./vek --set etcd.enabled=false  --set redis.enabled=false"
            " --set kafka.enabled=false" +
                kUpgradeMain);
  EXPECT_NE(r.out.find("[INFO] use this command upgrade kafka \n" + r.lines[0] + "\n"),
            std::string::npos);
}

TEST(Upgrade, DefaultsChooseSeparateWithNoComponents) {
  Recorded r = RunWith(upgrade::RunUpgrade, "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  // Searching backwards from position 0 tests for a prefix only.
  EXPECT_EQ(r.lines[0].rfind("helm upgrade vek ./vek --set etcd.enabled=false ", 0), 0u);
  // The prompts stand back to back since typed answers are not echoed into the output.
  EXPECT_NE(r.out.find("Please choose if you want to upgrade etcd\n1) *false\n2) true\n"
                       "Please choose if you want to upgrade redis \n1) *false\n2) true\n"
                       "Please choose if you want to upgrade kafka\n1) *false\n2) true\n"
                       "Please input others args\n"),
            std::string::npos);
}

TEST(Upgrade, AllThreeComponentsInOrderAndStopAtRedis) {
  const std::string answers =
      "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n2\n2\n2\n2\n\n";
  Recorded ok = RunWith(upgrade::RunUpgrade, answers);
  ASSERT_EQ(ok.lines.size(), 4u);
  EXPECT_EQ(ok.lines[0].substr(0, 17), "helm upgrade etcd");
  EXPECT_EQ(ok.lines[1].substr(0, 18), "helm upgrade redis");
  EXPECT_EQ(ok.lines[2].substr(0, 18), "helm upgrade kafka");

  // The longer pattern matches the redis command itself and not the redis.enabled flag of the main
  // chart.
  Recorded failed = RunWith(upgrade::RunUpgrade, answers, "upgrade redis");
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.lines.size(), 2u);
  EXPECT_EQ(failed.out.find("command upgrade kafka"), std::string::npos);
}

}  // namespace
