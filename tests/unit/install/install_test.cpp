// The install run end to end against a scripted console and a recording runner.
#include "install/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_run.h"

namespace {

// The options that the three helm lines share. They are compared byte for byte, so the three
// spaces after Standard count.
const std::string kBase =
    " --set a=1 --set b=2 --set global.mode=Standard   --set global.persistence=true"
    " --set global.storageClass=fast --set global.imageRegistry=registry:5000 -n demo"
    " --kubeconfig /root/.kube/config";

// One line per question, so a question added or removed shifts all later answers. The empty third
// line leaves the cluster name at cluster01, and the last line becomes one --set for each pair
// between commas.
const std::string kInstallAnswers =
    "demo\n/root/.kube/config\n\nregistry:5000\n1\n1\nfast\n1\n1\n1\napps\n1\n1\n2\na=1,b=2\n";

// etcd and redis are chosen and get their own helm lines before vek; kafka is not. The vek line
// turns all three off, also the two just installed from their own charts.
TEST(Install, WorkedExample) {
  Recorded r = RunWith(install::RunInstall, kInstallAnswers);
  EXPECT_EQ(r.result, 1);
  // Stops here on a wrong count, as the lines below index into the vector.
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0], "helm install etcd ./vek/charts/etcd  " + kBase + " ");
  EXPECT_EQ(r.lines[1], "helm install redis ./vek/charts/redis  " + kBase);
  EXPECT_EQ(r.lines[2],
            "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
            " --set kafka.enabled=false --set global.url.host=\"demo.cluster01.cluster.local\""
            " --set vek.deployEnv=STDK8S --set vek.externalDomain=apps"
            " --set vek.exportType=NodePort --set global.httpProtocol=https " +
                kBase);
  // Built from the recorded lines, so the commands shown to the user must be the very ones that
  // were run.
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
  // A search, since the questions are written to the same output ahead of the summary.
  EXPECT_NE(r.out.find(summary), std::string::npos) << r.out;
}

TEST(Install, StopsAtTheFirstFailingLine) {
  // The third argument makes the redis line fail.
  Recorded r = RunWith(install::RunInstall, kInstallAnswers, "redis");
  EXPECT_EQ(r.result, -1);
  // The etcd line and the failing redis line are recorded; vek is neither run nor announced.
  EXPECT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.out.find("command install vek"), std::string::npos);
}

// With no answers at all, mode, deployEnv and exportType stay empty, while the storage class and
// the registry still get their defaults. No extra chart is chosen, so the vek line is the only
// one, and the run still returns 1.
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

TEST(Install, ANulInAnAnswerOnlyTheMainChartCarriesRunsNoLine) {
  // The external domain goes only into the main chart line, yet the etcd and redis lines before
  // it do not run either.
  std::string answers = kInstallAnswers;
  answers.replace(answers.find("apps"), 4, std::string("ap\0ps", 5));
  Recorded r = RunWith(install::RunInstall, answers);
  EXPECT_EQ(r.result, -1);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.out.find('\0'), std::string::npos);
  EXPECT_NE(r.out.find("ExternalDomain:\t ap\\x00ps\n"), std::string::npos) << r.out;
  EXPECT_TRUE(
      r.out.ends_with("KafkaEnabled:\t false\nOthers:\t a=1,b=2\n"
                      "[INFO] use this command install etcd \nhelm install etcd "
                      "./vek/charts/etcd  " +
                      kBase +
                      " \ncmd.Start() failed with 'the answer for ExternalDomain holds a "
                      "NUL byte, which no argument can carry'\n"))
      << r.out;
}

}  // namespace
