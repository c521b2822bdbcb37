#include "deploy/compose.h"

#include <gtest/gtest.h>

#include <string>

namespace deploy {
namespace {

TEST(ExpandOtherArgs, OneSetPerCommaSeparatedPiece) {
  // Splitting comes first and quoting second, piece by piece. Empty pieces count, so "a=1," gives
  // --set a=1 and a bare --set, while empty input gives nothing.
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

// The answers of the worked example.
ClusterArgs WorkedExample() {
  ClusterArgs a;
  a.Namespace = "demo";
  a.KubeConfig = "/root/.kube/config";
  a.ClusterName = "cluster01";
  a.ImageRegistry = "registry:5000";
  a.Mode = "Standard";
  a.Persistence = true;
  a.StorageClass = "fast";
  a.DeployEnv = "STDK8S";
  a.httpProtocolMenu = "https";
  a.ExternalDomain = "apps";
  a.ExportType = "NodePort";
  return a;
}

// Answers that each need quoting, in every field but the flag.
ClusterArgs OddAnswers() {
  ClusterArgs a;
  a.Namespace = "n;s";
  a.KubeConfig = "~/.kube/my config";
  a.ClusterName = "east";
  a.ImageRegistry = "reg";
  a.Mode = "HA";
  a.StorageClass = "my class";
  a.DeployEnv = "TAM RIX";
  a.httpProtocolMenu = "http;s";
  a.ExternalDomain = "a b";
  a.ExportType = "it's";
  return a;
}

TEST(BaseArgs, SharedArgumentsOfEveryChart) {
  struct Case {
    ClusterArgs record;
    std::string typedOtherArgs;
    std::string args;
  } cases[] = {
      {WorkedExample(), "a=1,b=2",
       " --set a=1 --set b=2 --set global.mode=Standard   --set global.persistence=true"
       " --set global.storageClass=fast --set global.imageRegistry=registry:5000 -n demo"
       " --kubeconfig /root/.kube/config"},
      // Empty fields leave their places empty.
      {ClusterArgs{}, "",
       " --set global.mode=   --set global.persistence=false --set global.storageClass="
       " --set global.imageRegistry= -n  --kubeconfig "},
      {OddAnswers(), "",
       " --set global.mode=HA   --set global.persistence=false"
       " --set global.storageClass='my class' --set global.imageRegistry=reg -n 'n;s'"
       " --kubeconfig ~/'.kube/my config'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // In the last case ~/ stays outside the quotes so that the shell still expands it, and only
    // .kube/my config is quoted.
    EXPECT_EQ(BaseArgs(c.record, c.typedOtherArgs), c.args);
  }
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
    ClusterArgs a = WorkedExample();
    a.DeployEnv = c.env;
    a.Namespace = c.ns;
    EXPECT_EQ(ReleaseName(a), c.name);
  }
}

TEST(Uri, DoubleQuotedHostUnlessAnAnswerNeedsQuoting) {
  struct Case {
    std::string ns, cluster, uri;
  } cases[] = {
      {"demo", "cluster01", "\"demo.cluster01.cluster.local\""},
      {"", "east", "\".east.cluster.local\""},
      {"de$(x)mo", "east", "'de$(x)mo.east.cluster.local'"},
      {"demo", "it's", "'demo.it'\\''s.cluster.local'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns + "/" + c.cluster);
    ClusterArgs a = WorkedExample();
    a.Namespace = c.ns;
    a.ClusterName = c.cluster;
    EXPECT_EQ(Uri(a), c.uri);
  }
}

TEST(MainChartArgs, WorkedExample) {
  const ClusterArgs record = WorkedExample();
  // The two blanks before --set a=1 come from this builder's separator and the leading blank of
  // the base arguments.
  EXPECT_EQ(MainChartArgs(kSetArgsDisabled, record, BaseArgs(record, "a=1,b=2")),
            "--set etcd.enabled=false  --set redis.enabled=false --set kafka.enabled=false"
            " --set global.url.host=\"demo.cluster01.cluster.local\" --set vek.deployEnv=STDK8S"
            " --set vek.externalDomain=apps --set vek.exportType=NodePort"
            " --set global.httpProtocol=https  --set a=1 --set b=2 --set global.mode=Standard"
            "   --set global.persistence=true --set global.storageClass=fast"
            " --set global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config");
}

TEST(MainChartArgs, EachAnswerInItsOwnPlaceQuoted) {
  // A field read into the wrong place shows here: every answer differs and needs quoting.
  EXPECT_EQ(MainChartArgs(kSetArgsEnabled, OddAnswers(), "<base>"),
            "--set etcd.enabled=true  --set redis.enabled=true --set kafka.enabled=true"
            " --set global.url.host='n;s.east.cluster.local' --set vek.deployEnv='TAM RIX'"
            " --set vek.externalDomain='a b' --set vek.exportType='it'\\''s'"
            " --set global.httpProtocol='http;s' <base>");
}

TEST(RefuseNul, NamesTheFirstAnswerThatHoldsANulByte) {
  const std::string nul("\0", 1);
  const std::string typed = "a=1,b=2";
  EXPECT_EQ(RefuseNul(WorkedExample(), typed), sys::Error());
  EXPECT_EQ(RefuseNul(ClusterArgs(), ""), sys::Error());
  // Each answer in turn, at its start, inside or alone; no field for the extra values.
  struct Case {
    std::string label;
    std::string ClusterArgs::*field;
  } cases[] = {
      {"Namespace", &ClusterArgs::Namespace},
      {"KubeConfig", &ClusterArgs::KubeConfig},
      {"ClusterName", &ClusterArgs::ClusterName},
      {"ImageRegistry", &ClusterArgs::ImageRegistry},
      {"Mode", &ClusterArgs::Mode},
      {"StorageClass", &ClusterArgs::StorageClass},
      {"DeployEnv", &ClusterArgs::DeployEnv},
      {"$httpProtocol", &ClusterArgs::httpProtocolMenu},
      {"ExternalDomain", &ClusterArgs::ExternalDomain},
      {"ExportType", &ClusterArgs::ExportType},
      {"Others", nullptr},
  };
  for (const Case& c : cases) {
    for (const size_t at : {size_t{0}, size_t{1}, std::string::npos}) {
      SCOPED_TRACE(c.label + " at " + std::to_string(at));
      ClusterArgs a = WorkedExample();
      std::string others = typed;
      std::string& answer = c.field != nullptr ? a.*c.field : others;
      if (at == std::string::npos) {
        answer = nul;
      } else {
        answer.insert(at, nul);
      }
      EXPECT_EQ(RefuseNul(a, others), sys::Error("the answer for " + c.label +
                                                 " holds a NUL byte, which no argument can carry"));
    }
  }
  // Of several, the first in the summary's order is named.
  ClusterArgs a = WorkedExample();
  a.ExternalDomain += nul;
  a.KubeConfig += nul;
  EXPECT_EQ(RefuseNul(a, nul),
            sys::Error("the answer for KubeConfig holds a NUL byte, which no argument can carry"));
}

}  // namespace
}  // namespace deploy
