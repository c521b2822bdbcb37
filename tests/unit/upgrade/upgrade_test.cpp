// The upgrade run end to end against a scripted console and a recording runner.
#include "upgrade/upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_run.h"

namespace {

// Shared tail of the vek command when the scripted answers are demo, /root/.kube/config, east and
// so on. The tests compare whole commands, so the doubled and tripled spaces count.
const std::string kUpgradeMain =
    " --set global.url.host=\"demo.east.cluster.local\" --set vek.deployEnv=TAMRIX"
    " --set vek.externalDomain=apps --set vek.exportType=Ingress --set global.httpProtocol=http "
    " --set global.mode=HA   --set global.persistence=false --set global.storageClass=default"
    " --set global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config"
    " -f ./vek/values.yaml";

// The eleventh answer, 1, puts all components inside vek, so the final blank line answers the
// prompt for other arguments.
TEST(Upgrade, AllInVek) {
  Recorded r = RunWith(upgrade::RunUpgrade,
                       "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n1\n\n");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0],
            "helm upgrade vek-demo ./vek --set etcd.enabled=true  --set redis.enabled=true"
            " --set kafka.enabled=true" +
                kUpgradeMain);
  EXPECT_EQ(r.out.find("Please choose"), std::string::npos);
  EXPECT_NE(r.out.find("ExternalDomain:\t apps\n$httpProtocol:\t http\n"), std::string::npos);
  // The summary still shows the three component choices as false, since their menus were not
  // asked, while the command itself enables all three.
  EXPECT_NE(r.out.find("EtcdEnabled:\t false\nRedisEnabled:\t false\nKafkaEnabled:\t false\n"
                       "Others:\t \n[INFO] use this command upgrade vek \n"),
            std::string::npos);
}

// Here the eleventh answer is 2, and the next three answer etcd, redis and kafka in turn: 1, 1, 2
// selects kafka alone.
TEST(Upgrade, SeparateDeployment) {
  Recorded r =
      RunWith(upgrade::RunUpgrade,
              "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n2\n1\n1\n2\n\n");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            "helm upgrade kafka ./vek/charts/kafka   --set global.mode=HA   --set "
            "global.persistence=false --set global.storageClass=default --set "
            "global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config");
  // The vek command runs last and turns all three bundled components off, even kafka, which has
  // just been upgraded as its own release.
  EXPECT_EQ(r.lines[1],
            "helm upgrade vek-demo ./vek --set etcd.enabled=false  --set redis.enabled=false"
            " --set kafka.enabled=false" +
                kUpgradeMain);
  EXPECT_NE(r.out.find("[INFO] use this command upgrade kafka \n" + r.lines[0] + "\n"),
            std::string::npos);
}

// Blank answers take the starred defaults, so no component command runs. Without a first answer
// the release is plain "vek" instead of "vek-demo".
TEST(Upgrade, DefaultsChooseSeparateWithNoComponents) {
  Recorded r = RunWith(upgrade::RunUpgrade, "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, making this a prefix check.
  EXPECT_EQ(r.lines[0].rfind("helm upgrade vek ./vek --set etcd.enabled=false ", 0), 0u);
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

  // The third argument names the command that is to fail. Redis is recorded as the second line,
  // then the run returns -1 before kafka is even announced, and vek is never reached.
  Recorded failed = RunWith(upgrade::RunUpgrade, answers, "upgrade redis");
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.lines.size(), 2u);
  EXPECT_EQ(failed.out.find("command upgrade kafka"), std::string::npos);
}

TEST(Upgrade, ANulInTheExtraValuesRunsNoLine) {
  Recorded r =
      RunWith(upgrade::RunUpgrade,
              "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n2\n2\n2\n2\n" +
                  std::string("a=1,b=\0", 7) + "\n");
  EXPECT_EQ(r.result, -1);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.out.find('\0'), std::string::npos);
  EXPECT_NE(r.out.find("Others:\t a=1,b=\\x00\n[INFO] use this command upgrade etcd \n"
                       "helm upgrade etcd ./vek/charts/etcd   --set a=1 --set $'b=\\x00' "),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(
      r.out.ends_with(" --kubeconfig /root/.kube/config\ncmd.Start() failed with 'the "
                      "answer for Others holds a NUL byte, which no argument can carry'\n"))
      << r.out;
}

}  // namespace
