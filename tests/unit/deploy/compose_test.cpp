#include "deploy/compose.h"

#include <gtest/gtest.h>

#include <string>

namespace deploy {
namespace {

TEST(ExpandOtherArgs, OneSetPerCommaSeparatedPiece) {
  struct Case {
    std::string typed;
    std::string expanded;
  } cases[] = {
      {"", ""},
      {"x", " --set x"},
      {"a=1,b=2", " --set a=1 --set b=2"},
      {"a=1,", " --set a=1 --set "},
      {",", " --set  --set "},
      {"a= 1", " --set 'a= 1'"},
      {"a=1;touch${IFS}x,b=$(id)", " --set 'a=1;touch${IFS}x' --set 'b=$(id)'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ExpandOtherArgs(c.typed), c.expanded);
  }
}

TEST(BaseArgs, SharedArgumentsOfEveryChart) {
  EXPECT_EQ(BaseArgs(" --set a=1 --set b=2", "Standard", true, "fast", "registry:5000", "demo",
                     "/root/.kube/config"),
            " --set a=1 --set b=2 --set global.mode=Standard   --set global.persistence=true"
            " --set global.storageClass=fast --set global.imageRegistry=registry:5000 -n demo"
            " --kubeconfig /root/.kube/config");
  // Empty fields leave their places empty.
  EXPECT_EQ(BaseArgs("", "", false, "", "", "", ""),
            " --set global.mode=   --set global.persistence=false --set global.storageClass="
            " --set global.imageRegistry= -n  --kubeconfig ");
  EXPECT_EQ(BaseArgs("", "HA", false, "my class", "reg", "n;s", "~/.kube/my config"),
            " --set global.mode=HA   --set global.persistence=false"
            " --set global.storageClass='my class' --set global.imageRegistry=reg -n 'n;s'"
            " --kubeconfig ~/'.kube/my config'");
}

TEST(ReleaseName, NamespacedOnlyForTamrix) {
  struct Case {
    std::string env, ns, name;
  } cases[] = {
      {"TAMRIX", "demo", "vek-demo"}, {"TAMRIX", "", "vek-"},
      {"STDK8S", "demo", "vek"},      {"", "demo", "vek"},
      {"tamrix", "demo", "vek"},      {"TAMRIX", "a b", "vek-'a b'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env + "/" + c.ns);
    EXPECT_EQ(ReleaseName(c.env, c.ns), c.name);
  }
}

TEST(Uri, DoubleQuotedHostUnlessAnAnswerNeedsQuoting) {
  EXPECT_EQ(Uri("demo", "cluster01"), "\"demo.cluster01.cluster.local\"");
  EXPECT_EQ(Uri("", "east"), "\".east.cluster.local\"");
  EXPECT_EQ(Uri("de$(x)mo", "east"), "'de$(x)mo.east.cluster.local'");
  EXPECT_EQ(Uri("demo", "it's"), "'demo.it'\\''s.cluster.local'");
}

TEST(MainChartArgs, WorkedExample) {
  EXPECT_EQ(MainChartArgs(kSetArgsDisabled, Uri("demo", "cluster01"), "STDK8S", "apps", "NodePort",
                          "https",
                          BaseArgs(" --set a=1 --set b=2", "Standard", true, "fast",
                                   "registry:5000", "demo", "/root/.kube/config")),
            "--set etcd.enabled=false  --set redis.enabled=false --set kafka.enabled=false"
            " --set global.url.host=\"demo.cluster01.cluster.local\" --set vek.deployEnv=STDK8S"
            " --set vek.externalDomain=apps --set vek.exportType=NodePort"
            " --set global.httpProtocol=https  --set a=1 --set b=2 --set global.mode=Standard"
            "   --set global.persistence=true --set global.storageClass=fast"
            " --set global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config");
}

}  // namespace
}  // namespace deploy
