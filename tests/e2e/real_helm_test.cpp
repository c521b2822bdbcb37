// The app against the real Helm binaries, 3 and 4, and the sample chart tree. There is no cluster
// here, so a `helm` first on PATH makes each install or upgrade render instead: the command line is
// parsed by Helm exactly as it would be, and the rendered charts show which values arrived.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAnnounce = "[INFO] use this command ";
constexpr std::string_view kSource = "# Source: ";

struct Doc {
  std::string source;              // Helm's "# Source:" path
  std::vector<std::string> lines;  // without their indentation
};

struct Output {
  std::vector<std::string> announced;  // e.g. "install etcd"
  std::vector<Doc> docs;               // what Helm rendered, in order
};

// Splits the app's standard output into its announcements and the documents Helm printed. A
// document ends at the next "---" or where the app announces its next command line.
Output Parse(const std::string& out) {
  Output parsed;
  bool inside = false;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kSource)) {
      parsed.docs.push_back({line.substr(kSource.size()), {}});
      inside = true;
    } else if (line.starts_with(kAnnounce)) {
      std::string what = line.substr(kAnnounce.size());
      parsed.announced.push_back(what.substr(0, what.find_last_not_of(' ') + 1));
      inside = false;
    } else if (line == "---") {
      inside = false;
    } else if (inside) {
      size_t indent = line.find_first_not_of(' ');
      parsed.docs.back().lines.push_back(indent == std::string::npos ? "" : line.substr(indent));
    }
  }
  return parsed;
}

std::string Lines(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& answer : answers) text += answer + "\n";
  return text;
}

std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Every chart of the sample tree renders one ConfigMap of its values from this template.
std::string Source(const std::string& chart) { return chart + "/templates/values-configmap.yaml"; }

struct ExpectedDoc {
  std::string source;
  std::vector<std::string> lines;  // each must be a whole line of the document
};

struct Case {
  std::string name;
  std::string command;
  std::vector<std::string> answers;
  int status;
  std::vector<std::string> announced;
  std::vector<ExpectedDoc> docs;  // every document Helm renders, in order
  std::string err;                // must appear on standard error
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Install answers: namespace, kubeconfig, cluster, registry, mode, persistence, [storage class],
// deploy env, protocol, export type, external domain, etcd, redis, kafka, others.
// Upgrade answers: the same up to the external domain, base service mode, [etcd, redis, kafka],
// others. Menus: mode 1 Standard / 2 HA; install flags 1 true / 2 false; deploy env 1 STDK8S /
// 2 TAMRIX; protocol 1 https / 2 http; export type 1 NodePort / 2 LoadBalancer / 3 Ingress; base
// service mode 1 all in vek / 2 separate; upgrade flags 1 false / 2 true.
std::vector<Case> Cases() {
  const std::vector<std::string> installValues = {"a: 1",
                                                  "b: 2",
                                                  "mode: Standard",
                                                  "persistence: true",
                                                  "storageClass: fast",
                                                  "imageRegistry: registry:5000",
                                                  "namespace: \"demo\""};

  const std::vector<std::string> upgradeAnswers = {
      "demo", "/root/.kube/config", "east", "registry:5000", "2", "2", "2", "2", "3", "apps"};
  const std::vector<std::string> upgradeValues = {
      "mode: HA", "persistence: false", "storageClass: default", "imageRegistry: registry:5000",
      "namespace: \"demo\""};
  const std::vector<std::string> upgradeMain =
      With(upgradeValues, {"a: 1", "b: 2", "host: demo.east.cluster.local", "httpProtocol: http",
                           "deployEnv: TAMRIX", "exportType: Ingress", "externalDomain: apps",
                           "name: vek-demo-vek-values"});
  // Carried by the main chart, the base services get its globals (but not its extra keys).
  const std::vector<std::string> inMain =
      With(upgradeValues, {"enabled: true", "host: demo.east.cluster.local", "httpProtocol: http"});

  // Each of these, if bash ran it as code, would leave a canary file in the working directory.
  // An answer is one word, so they hold no blank: ${IFS} stands in for one.
  const std::string storageClass = "it's$(>canary1)";
  const std::string externalDomain = "a$(touch${IFS}canary2)b`>canary3`";
  const std::vector<std::string> odd = {"storageClass: " + storageClass, "k: v;>canary4",
                                        "q: $(>canary5)|x&y", "namespace: \"demo\""};

  return {
      {"InstallEnabledComponentsThenMain",
       "install",
       {"demo", "/root/.kube/config", "", "registry:5000", "1", "1", "fast", "1", "1", "1", "apps",
        "1", "1", "2", "a=1,b=2"},
       1,
       {"install etcd", "install redis", "install vek"},
       {{Source("etcd"), With(installValues, {"name: etcd-etcd-values"})},
        {Source("redis"), With(installValues, {"name: redis-redis-values"})},
        {Source("vek"),
         With(installValues,
              {"host: demo.cluster01.cluster.local", "deployEnv: STDK8S", "externalDomain: apps",
               "exportType: NodePort", "httpProtocol: https", "name: vek-vek-values"})}},
       ""},
      {"UpgradeAllInMainChart",
       "upgrade",
       With(upgradeAnswers, {"1", "a=1,b=2"}),
       1,
       {"upgrade vek"},
       {{Source("vek/charts/etcd"), inMain},
        {Source("vek/charts/kafka"), inMain},
        {Source("vek/charts/redis"), inMain},
        {Source("vek"), upgradeMain}},
       ""},
      {"UpgradeSeparateChosenComponentsThenMain",
       "upgrade",
       With(upgradeAnswers, {"2", "2", "1", "2", "a=1,b=2"}),
       1,
       {"upgrade etcd", "upgrade kafka", "upgrade vek"},
       {{Source("etcd"), With(upgradeValues, {"a: 1", "b: 2", "name: etcd-etcd-values"})},
        {Source("kafka"), With(upgradeValues, {"a: 1", "b: 2", "name: kafka-kafka-values"})},
        {Source("vek"), upgradeMain}},
       ""},
      {"ShellMetacharactersReachHelmLiterally",
       "install",
       {"demo", "/root/.kube/config", "", "", "", "1", storageClass, "", "", "", externalDomain,
        "1", "2", "2", "k=v;>canary4,q=$(>canary5)|x&y"},
       1,
       {"install etcd", "install vek"},
       {{Source("etcd"), odd}, {Source("vek"), With(odd, {"externalDomain: " + externalDomain})}},
       ""},
      // Helm refuses "--set x"; the first line fails and nothing after it runs.
      {"HelmRejectsValueWithoutKey",
       "install",
       {"demo", "/root/.kube/config", "", "", "", "", "", "", "", "", "apps", "1", "1", "1", "x"},
       255,
       {"install etcd"},
       {},
       "key \"x\" has no value"},
  };
}

// A real Helm the tests run against, and how it renders the app's lines without a cluster.
struct Helm {
  std::string name;     // in the test names
  std::string setting;  // the build setting that holds its path
  std::string version;  // what `helm version` reports starts with this
  // Helm 4 renders `install --dry-run=client` without a cluster, and the demo runs installs that
  // way; Helm 3's dry run still asks for a cluster, so there installs render with `template` too.
  // Upgrades render with `template` under both: a dry-run upgrade reads the deployed release.
  bool install_dry_run;
};

// Names the Helm in test listings instead of dumping its bytes.
void PrintTo(const Helm& helm, std::ostream* os) { *os << helm.name; }

const Helm kHelms[] = {
    {"Helm3", "APP_HELM3", "v3.", false},
    {"Helm4", "APP_HELM4", "v4.", true},
};

// A copy of the sample tree and the shimmed Helm for one run.
class RealHelmRun : public ::testing::Test {
 protected:
  void SetUpFor(const Helm& under_test) {
    const std::string helm = e2e::BuildSetting(under_test.setting);
    if (helm.empty()) {
      GTEST_SKIP() << under_test.setting << " is not set; configure with -D" << under_test.setting
                   << "=<path of helm>";
    }
    ASSERT_TRUE(fs::exists(helm)) << helm << " is missing; fetch it with scripts/lib/helm.sh";
    // The two settings must not name the same Helm twice, or one major version goes unproven.
    e2e::RunOptions version;
    version.argv = {helm, "version", "--template", "{{.Version}}"};
    const e2e::RunResult reported = e2e::Run(version);
    ASSERT_EQ(reported.status, 0) << reported.err;
    ASSERT_TRUE(reported.out.starts_with(under_test.version))
        << under_test.setting << "=" << helm << " is Helm " << reported.out;
    const std::string examples = e2e::BuildSetting("APP_EXAMPLES");

    fs::create_directories(work_);
    fs::copy(fs::path(examples) / "vek", work_ / "vek", fs::copy_options::recursive);
    // Only the command word changes, or gains the dry-run flag; Helm parses all the other
    // arguments as the app wrote them.
    const std::string install =
        under_test.install_dry_run ? "install --dry-run=client" : "template";
    std::string shim = "#!/bin/bash\nset -euo pipefail\ncase \"${1-}\" in\n";
    shim += "  install) shift; set -- " + install + " \"$@\" ;;\n";
    shim += "  upgrade) shift; set -- template \"$@\" ;;\n";
    shim += "esac\nexec '" + helm + "' \"$@\"\n";
    e2e::WriteFile(dir_ / "bin" / "helm", shim, 0755);
  }

  e2e::RunResult Run(const std::string& command, const std::string& input) {
    e2e::RunOptions options;
    options.cwd = work_.string();
    options.path_prefix = (dir_ / "bin").string();
    // Helm keeps nothing of these runs in the real home directory.
    for (const char* name : {"HELM_CACHE_HOME", "HELM_CONFIG_HOME", "HELM_DATA_HOME"}) {
      options.set_env[name] = (dir_ / "helm-home").string();
    }
    return e2e::RunApp({command}, input, options);
  }

  e2e::TempDir dir_;
  fs::path work_ = dir_ / "work";
};

class RealHelm : public RealHelmRun, public ::testing::WithParamInterface<std::tuple<Helm, Case>> {
 protected:
  void SetUp() override { SetUpFor(std::get<0>(GetParam())); }
  e2e::RunResult Run(const Case& c) { return RealHelmRun::Run(c.command, Lines(c.answers)); }
};

TEST_P(RealHelm, RendersTheAnswers) {
  const Case& c = std::get<1>(GetParam());
  e2e::RunResult result = Run(c);
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;

  Output out = Parse(result.out);
  EXPECT_EQ(out.announced, c.announced);
  std::vector<std::string> sources, expected_sources;
  for (const Doc& doc : out.docs) sources.push_back(doc.source);
  for (const ExpectedDoc& doc : c.docs) expected_sources.push_back(doc.source);
  ASSERT_EQ(sources, expected_sources) << result.out;
  for (size_t i = 0; i < out.docs.size(); ++i) {
    const std::vector<std::string>& lines = out.docs[i].lines;
    for (const std::string& line : c.docs[i].lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << out.docs[i].source << " lacks the line: " << line << "\n"
          << result.out;
    }
  }

  // No answer ran as shell code: the working directory holds nothing but the chart tree.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(work_)) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"vek"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealHelm, ::testing::Combine(::testing::ValuesIn(kHelms), ::testing::ValuesIn(Cases())),
    [](const ::testing::TestParamInfo<std::tuple<Helm, Case>>& param_info) {
      return std::get<0>(param_info.param).name + "_" + std::get<1>(param_info.param).name;
    });

}  // namespace

namespace {

class RealHelmFiles : public RealHelmRun, public ::testing::WithParamInterface<Helm> {
 protected:
  void SetUp() override { SetUpFor(GetParam()); }
};

// The answer files shipped for unattended runs: each takes the tool through its whole dialogue,
// and Helm renders every release the tool announces, the main chart last.
TEST_P(RealHelmFiles, AnswerFilesRenderEveryRelease) {
  struct File {
    std::string name;
    std::string command;
    std::vector<std::string> announced;
    std::vector<std::string> sources;
  } files[] = {
      {"install.txt",
       "install",
       {"install etcd", "install redis", "install kafka", "install vek"},
       {Source("etcd"), Source("redis"), Source("kafka"), Source("vek")}},
      {"upgrade-separate.txt",
       "upgrade",
       {"upgrade etcd", "upgrade redis", "upgrade kafka", "upgrade vek"},
       {Source("etcd"), Source("redis"), Source("kafka"), Source("vek")}},
      {"upgrade-all.txt",
       "upgrade",
       {"upgrade vek"},
       {Source("vek/charts/etcd"), Source("vek/charts/kafka"), Source("vek/charts/redis"),
        Source("vek")}},
  };
  const fs::path answers = fs::path(e2e::BuildSetting("APP_EXAMPLES")) / "answers";
  std::vector<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(answers)) {
    shipped.push_back(entry.path().filename().string());
  }
  std::sort(shipped.begin(), shipped.end());
  EXPECT_EQ(shipped,
            (std::vector<std::string>{"install.txt", "upgrade-all.txt", "upgrade-separate.txt"}));

  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    const e2e::RunResult result = Run(file.command, e2e::ReadFile(answers / file.name));
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const Output out = Parse(result.out);
    EXPECT_EQ(out.announced, file.announced);
    std::vector<std::string> sources;
    for (const Doc& doc : out.docs) sources.push_back(doc.source);
    EXPECT_EQ(sources, file.sources) << result.out;
    EXPECT_NE(result.out.find("replicaCount: 2"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Helms, RealHelmFiles, ::testing::ValuesIn(kHelms),
                         [](const ::testing::TestParamInfo<Helm>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
