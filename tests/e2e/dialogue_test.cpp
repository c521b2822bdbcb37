// The console dialogue through the real binary: how menu and free-text answers are read, checked
// by the whole standard output (questions, summary, announced command lines) and by the arguments
// that reach helm.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expected.h"
#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// What one run of the tool gave: its exit status and output, and one argument list per helm call,
// in the order of the calls.
struct Outcome {
  e2e::RunResult result;
  Calls calls;
};

// Runs one dialogue in a sandbox of its own, so the recorded helm calls belong to this run alone.
// They are copied out before the sandbox goes away with the function.
Outcome RunDialogue(const std::string& command, const std::string& input) {
  e2e::Sandbox box;
  Outcome outcome{box.Run({command}, input), {}};
  // Read only after Run has returned, when the tool has made its calls.
  outcome.calls = box.helm.Calls();
  return outcome;
}

// Final values of the install record; the defaults are what kInstallAnswers gives.
struct Install {
  std::string ns = "demo";
  std::string kube = "/k";
  std::string cluster = "east";
  std::string registry = "reg:5000";
  // Menu fields hold the text of the chosen option, not its number: the answer "2" gives "HA"
  // here. A menu that chose nothing leaves "" here, while the true/false fields are then "false".
  std::string mode = "HA";
  std::string persistence = "true";
  // What this holds depends on how the question went: an empty answer gives "", but a question
  // that was not asked, because persistence is not "true", gives "default".
  std::string storage = "fast";
  std::string env = "STDK8S";
  std::string protocol = "http";
  std::string domain = "apps";
  std::string export_type = "Ingress";
  std::string etcd = "false";
  std::string redis = "false";
  std::string kafka = "false";
  // ExpectedInstall puts a single "--set" before this text, so a value of several pieces would not
  // give the right command line.
  std::string others;  // single piece only
};

// One answer line per install question, in the order asked.
const std::vector<std::string> kInstallAnswers = {
    "demo\n", "/k\n", "east\n", "reg:5000\n", "2\n", "1\n", "fast\n", "1\n",
    "2\n",    "3\n",  "apps\n", "2\n",        "2\n", "2\n", "\n",
};
enum Line : size_t {
  kNamespace = 0,
  kCluster = 2,
  kRegistry = 3,
  kStorage = 6,
  kExport = 9,
  kDomain = 10,
  kEtcd = 11,
  kKafka = 13,
  kOthers = 14,
};

// The counterpart of Outcome: the whole standard output and the helm calls that a run must
// produce.
struct Expected {
  std::string out;
  Calls calls;
};

// Builds the expected output and calls from the final field values alone, not from the answers
// typed. A test therefore states what the record must hold, and the questions, summary and command
// lines follow from that. Blanks are copied exactly, since the output is compared as a whole.
Expected ExpectedInstall(const Install& v) {
  Expected e;
  // The questions leave no trace of the answers. Only persistence changes which of them appear:
  // the storage class is asked for when it is "true".
  e.out = kNamespaceQ + kKubeConfigQ + kClusterQ + kRegistryQ + kModeMenu + kPersistenceMenu +
          (v.persistence == "true" ? kStorageQ : "") + kEnvMenu + kProtocolMenu + kExportMenu +
          kDomainQ + kInstallComponentMenus + kOthersQ;
  e.out += "this is your install params\n";
  // The order of the summary, which is not quite that of the questions: the domain comes before
  // the export type here but is asked after it. The dollar sign is part of the printed label.
  const std::pair<const char*, const std::string*> summary[] = {
      {"Namespace:", &v.ns},
      {"KubeConfig:", &v.kube},
      {"ClusterName:", &v.cluster},
      {"ImageRegistry:", &v.registry},
      {"Mode:", &v.mode},
      {"Persistence:", &v.persistence},
      {"StorageClass:", &v.storage},
      {"DeployEnv:", &v.env},
      {"$httpProtocol:", &v.protocol},
      {"ExternalDomain:", &v.domain},
      {"ExportType:", &v.export_type},
      {"EtcdEnabled:", &v.etcd},
      {"RedisEnabled:", &v.redis},
      {"KafkaEnabled:", &v.kafka},
      {"Others:", &v.others},
  };
  // An empty value still leaves the tab and the blank, as in "Others:", tab, blank, line feed.
  for (const auto& [label, value] : summary) e.out += std::string(label) + "\t " + *value + "\n";

  // The options shared by the component lines and the main line. They start with a blank, and
  // others comes first when given: "x=1" makes " --set x=1 --set global.mode=HA   --set
  // global.persistence=true" and so on. An empty kube leaves a blank at the end.
  const std::string base =
      (v.others.empty() ? "" : " --set " + v.others) + " --set global.mode=" + v.mode +
      "   --set global.persistence=" + v.persistence + " --set global.storageClass=" + v.storage +
      " --set global.imageRegistry=" + v.registry + " -n " + v.ns + " --kubeconfig " + v.kube;
  // Only the main release takes the namespace into its name: with TAMRIX and the namespace "demo"
  // it is "vek-demo". The components keep their plain names.
  const std::string release = v.env == "TAMRIX" ? "vek-" + v.ns : "vek";
  // Adds one announced command to the output and to the calls together, so the two cannot get out
  // of step. The announcement has the component's name, the fake helm's reply the release name,
  // and these differ for a main release such as "vek-demo".
  auto add = [&e](const std::string& name, const std::string& release_name,
                  const std::string& line) {
    e.out += "[INFO] use this command install " + name + " \n" + line + "\n" +
             "fake helm: install " + release_name + " done\n";
    // The arguments come from the very line that is printed, so the test also shows that what was
    // announced is what helm received.
    e.calls.push_back(HelmArgs(line));
  };
  // Components run before the main chart, in the order etcd, redis, kafka, and the calls are
  // compared in that order. Etcd's line alone has a blank after the shared options.
  if (v.etcd == "true") add("etcd", "etcd", "helm install etcd ./vek/charts/etcd  " + base + " ");
  if (v.redis == "true") add("redis", "redis", "helm install redis ./vek/charts/redis  " + base);
  if (v.kafka == "true") add("kafka", "kafka", "helm install kafka ./vek/charts/kafka  " + base);
  // The three enabled flags are false whatever the component answers were; a chosen component
  // shows up as a helm call of its own instead. With the default values the host is
  // "demo.east.cluster.local".
  add("vek", release,
      "helm install " + release +
          " ./vek --set etcd.enabled=false  --set redis.enabled=false --set kafka.enabled=false"
          " --set global.url.host=\"" +
          v.ns + "." + v.cluster + ".cluster.local\" --set vek.deployEnv=" + v.env +
          " --set vek.externalDomain=" + v.domain + " --set vek.exportType=" + v.export_type +
          " --set global.httpProtocol=" + v.protocol + " " + base);
  return e;
}

// Compares everything a run leaves behind. The checks are independent, so one failure still
// reports the others.
void ExpectRun(const Outcome& got, const Expected& want) {
  // The tool ends with 1 even when its helm calls have all reported done.
  EXPECT_EQ(got.result.status, 1);
  EXPECT_EQ(got.result.out, want.out);
  EXPECT_EQ(got.result.err, "");
  EXPECT_EQ(got.calls, want.calls);
}

// One install answer line replaced; the field behind that question must end up as given.
struct Case {
  const char* name;
  // Index into kInstallAnswers of the line to replace.
  size_t line;
  // Sent as it stands, with its own line ending, so that a case can leave out the line feed or use
  // another one.
  std::string answer;
  // The one field that may differ from the defaults of Install. If an answer changed a second
  // field, the comparison would fail.
  std::string Install::*field;
  std::string value;
  bool ends_input = false;  // the input stops right after this answer
};

// Runs the install dialogue once per case with one answer replaced, and compares the full result.
// An answer that took up too much or too little input would shift the later ones and show in the
// other fields.
void ExpectInstallCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input;
    for (size_t i = 0; i < kInstallAnswers.size(); ++i) {
      if (i == c.line) {
        input += c.answer;
        if (c.ends_input) break;
      } else {
        input += kInstallAnswers[i];
      }
    }
    Install values;
    // The member access binds first, so this sets the field of values that c.field points to.
    values.*c.field = c.value;
    ExpectRun(RunDialogue("install", input), ExpectedInstall(values));
  }
}

// The base case: the plain answers must give exactly the defaults of Install, on which the
// table-driven tests build.
TEST(DialogueInput, AnswersOnePerLineFillEveryQuestionInOrder) {
  std::string input;
  for (const auto& line : kInstallAnswers) input += line;
  ExpectRun(RunDialogue("install", input), ExpectedInstall({}));
}

// Blanks and carriage returns are ignored around the number, but tabs and no-break spaces are not.
// An answer that is no valid option leaves the field empty instead of taking the default; only an
// empty or blank line takes that. 18446744073709551618 is 2^64 + 2, so a parser that wrapped
// around would pick option 2, "LoadBalancer", where nothing may be chosen.
TEST(DialogueMenu, AnswerLineChoosesAnOptionOrNothing) {
  // The export type menu has three options, NodePort being the default.
  ExpectInstallCases({
      {"empty line takes the default", kExport, "\n", &Install::export_type, "NodePort"},
      {"blanks only take the default", kExport, "   \n", &Install::export_type, "NodePort"},
      {"blanks around the number", kExport, "  2  \n", &Install::export_type, "LoadBalancer"},
      {"tab before the number", kExport, "\t2\n", &Install::export_type, ""},
      {"tab after the number", kExport, "2\t\n", &Install::export_type, ""},
      {"tab alone", kExport, "\t\n", &Install::export_type, ""},
      {"no-break space before the number", kExport,
       "\xC2\xA0"
       "2\n",
       &Install::export_type, ""},
      {"leading zero", kExport, "02\n", &Install::export_type, "LoadBalancer"},
      {"plus sign", kExport, "+2\n", &Install::export_type, "LoadBalancer"},
      {"last option", kExport, "3\n", &Install::export_type, "Ingress"},
      {"zero", kExport, "0\n", &Install::export_type, ""},
      {"minus zero", kExport, "-0\n", &Install::export_type, ""},
      {"negative", kExport, "-1\n", &Install::export_type, ""},
      {"above the last option", kExport, "4\n", &Install::export_type, ""},
      {"largest 64-bit number", kExport, "9223372036854775807\n", &Install::export_type, ""},
      {"beyond 64 bits", kExport, "9223372036854775808\n", &Install::export_type, ""},
      {"beyond 64 bits wrapping to 2", kExport, "18446744073709551618\n", &Install::export_type,
       ""},
      {"beyond 64 bits negative", kExport, "-9223372036854775809\n", &Install::export_type, ""},
      {"two numbers", kExport, "1 2\n", &Install::export_type, ""},
      {"a word", kExport, "Ingress\n", &Install::export_type, ""},
      {"digits then letters", kExport, "2x\n", &Install::export_type, ""},
      {"sign alone", kExport, "+\n", &Install::export_type, ""},
      {"two signs", kExport, "+-2\n", &Install::export_type, ""},
      {"carriage return and line feed", kExport, "2\r\n", &Install::export_type, "LoadBalancer"},
      {"carriage returns anywhere", kExport, "\r 2\r \r\n", &Install::export_type, "LoadBalancer"},
      {"carriage return inside the number", kExport, "1\r0\n", &Install::export_type, ""},
      // A default that is not the choice the base answers make.
      {"empty line on a true/false menu", kEtcd, "\n", &Install::etcd, "true"},
      {"CRLF line on a true/false menu", kEtcd, "1\r\n", &Install::etcd, "true"},
      // Without its line feed the last line chooses nothing, so kafka stays false; the free-text
      // question after it meets the end of input.
      {"last line without line feed", kKafka, "1", &Install::kafka, "false", true},
      {"last line blank without line feed", kKafka, " ", &Install::kafka, "false", true},
  });
}

// Free text splits at more kinds of white space than a menu: tabs, other control characters and
// Unicode spaces, given here as UTF-8 bytes. It also accepts a last line without a line feed,
// which a menu does not. The literals are split after the byte escapes because a hex escape runs
// on as long as hex digits follow, and the "a" of "apps" is one.
TEST(DialogueText, FirstWordOfTheLineIsTheAnswer) {
  // The external domain is followed by a menu whose answer "2" keeps etcd false: a line read out
  // of step would show there.
  ExpectInstallCases({
      {"blanks around", kDomain, "   apps  \n", &Install::domain, "apps"},
      {"tabs around", kDomain, "\tapps\t\n", &Install::domain, "apps"},
      {"other control white space", kDomain, "\v\fapps\v\f\n", &Install::domain, "apps"},
      {"carriage return and line feed", kDomain, "apps\r\n", &Install::domain, "apps"},
      {"no-break space and ideographic space", kDomain,
       "\xC2\xA0"
       "apps"
       "\xE3\x80\x80"
       "\n",
       &Install::domain, "apps"},
      {"next line, em space and ogham space", kDomain,
       "\xC2\x85\xE2\x80\x83"
       "apps"
       "\xE1\x9A\x80\xE2\x80\xA8"
       "\n",
       &Install::domain, "apps"},
      {"rest of the line dropped", kDomain, "apps 1\n", &Install::domain, "apps"},
      {"rest after a no-break space dropped", kDomain,
       "apps"
       "\xC2\xA0"
       "1\n",
       &Install::domain, "apps"},
      {"several words", kNamespace, "demo other words\n", &Install::ns, "demo"},
      {"empty line", kDomain, "\n", &Install::domain, ""},
      {"blank line", kDomain, " \t \n", &Install::domain, ""},
      {"CRLF blank line", kDomain, "\r\n", &Install::domain, ""},
      {"empty storage class stays empty", kStorage, "  \n", &Install::storage, ""},
      {"last word without line feed", kOthers, "x=1", &Install::others, "x=1", true},
      {"last word with blanks, no line feed", kOthers, "  x=1 ", &Install::others, "x=1", true},
      {"last word with carriage return, no line feed", kOthers, "x=1\r", &Install::others, "x=1",
       true},
  });
}

// A blank answer counts as empty here too. The default must reach the command line as well as the
// summary: the host becomes "demo.cluster01.cluster.local". Other free-text answers, such as the
// domain, stay empty.
TEST(DialogueText, EmptyClusterAndRegistryAnswersTakeTheirDefaults) {
  ExpectInstallCases({
      {"cluster", kCluster, "\n", &Install::cluster, "cluster01"},
      {"registry", kRegistry, " \n", &Install::registry, "registry.vek.local"},
  });
}

// The summary when nothing was answered, in two parts because install and upgrade print the
// protocol and the domain in opposite orders; each test puts those two lines between head and
// tail.
const std::string kEmptySummaryHead =
    "this is your install params\n"
    "Namespace:\t \n"
    "KubeConfig:\t \n"
    "ClusterName:\t cluster01\n"
    "ImageRegistry:\t registry.vek.local\n"
    "Mode:\t \n"
    "Persistence:\t false\n"
    "StorageClass:\t default\n"
    "DeployEnv:\t \n";
const std::string kEmptySummaryTail =
    "ExportType:\t \n"
    "EtcdEnabled:\t false\n"
    "RedisEnabled:\t false\n"
    "KafkaEnabled:\t false\n"
    "Others:\t \n";
// The main line after the release name. Empty answers leave their options without a value: the
// host starts with a dot, two blanks follow "-n", and the text ends in a blank, to which upgrade
// adds " -f ./vek/values.yaml".
const std::string kEmptyMainArgs =
    " ./vek --set etcd.enabled=false  --set redis.enabled=false --set kafka.enabled=false"
    " --set global.url.host=\".cluster01.cluster.local\" --set vek.deployEnv="
    " --set vek.externalDomain= --set vek.exportType= --set global.httpProtocol= "
    " --set global.mode=   --set global.persistence=false --set global.storageClass=default"
    " --set global.imageRegistry=registry.vek.local -n  --kubeconfig ";
// The same line as helm receives it, written out by hand instead of derived with HelmArgs. The
// quotes around the host are gone, and "vek.deployEnv=" remains an argument, but an empty
// namespace or kubeconfig gives none, so "--kubeconfig" comes directly after "-n". The command
// word is missing at the front and is inserted by the test.
const std::vector<std::string> kEmptyMainHelmArgs = {
    "vek",   "./vek",
    "--set", "etcd.enabled=false",
    "--set", "redis.enabled=false",
    "--set", "kafka.enabled=false",
    "--set", "global.url.host=.cluster01.cluster.local",
    "--set", "vek.deployEnv=",
    "--set", "vek.externalDomain=",
    "--set", "vek.exportType=",
    "--set", "global.httpProtocol=",
    "--set", "global.mode=",
    "--set", "global.persistence=false",
    "--set", "global.storageClass=default",
    "--set", "global.imageRegistry=registry.vek.local",
    "-n",    "--kubeconfig",
};

// The end of input is not an empty line: menus take no default from it, so the export type stays
// empty instead of becoming "NodePort".
TEST(DialogueInput, InputEmptyFromTheStartStillAsksEveryQuestion) {
  // No menu chooses anything: persistence stays false, so no storage-class question, and the
  // upgrade base service mode stays unset, so no component menus.
  {
    SCOPED_TRACE("install");
    Outcome got = RunDialogue("install", "");
    std::vector<std::string> helm_args = kEmptyMainHelmArgs;
    helm_args.insert(helm_args.begin(), "install");
    ExpectRun(got,
              {kNamespaceQ + kKubeConfigQ + kClusterQ + kRegistryQ + kModeMenu + kPersistenceMenu +
                   kEnvMenu + kProtocolMenu + kExportMenu + kDomainQ + kInstallComponentMenus +
                   kOthersQ + kEmptySummaryHead + "$httpProtocol:\t \nExternalDomain:\t \n" +
                   kEmptySummaryTail + "[INFO] use this command install vek \nhelm install vek" +
                   kEmptyMainArgs + "\nfake helm: install vek done\n",
               {helm_args}});
  }
  {
    SCOPED_TRACE("upgrade");
    Outcome got = RunDialogue("upgrade", "");
    std::vector<std::string> helm_args = kEmptyMainHelmArgs;
    helm_args.insert(helm_args.begin(), "upgrade");
    // Upgrade alone passes the values file, after the shared options.
    helm_args.insert(helm_args.end(), {"-f", "./vek/values.yaml"});
    ExpectRun(got,
              {kNamespaceQ + kKubeConfigQ + kClusterQ + kRegistryQ + kModeMenu + kPersistenceMenu +
                   kEnvMenu + kProtocolMenu + kExportMenu + kDomainQ + kBaseModeMenu + kOthersQ +
                   kEmptySummaryHead + "ExternalDomain:\t \n$httpProtocol:\t \n" +
                   kEmptySummaryTail + "[INFO] use this command upgrade vek \nhelm upgrade vek" +
                   kEmptyMainArgs + " -f ./vek/values.yaml\nfake helm: upgrade vek done\n",
               {helm_args}});
  }
}

// The one answer given is kept, and the fields after it end up as if the input had been empty from
// the start. The component fields need no change, since unanswered they are "false", as in the
// defaults.
TEST(DialogueInput, InputEndingMidwayLeavesTheRestUnanswered) {
  Install values;
  values.kube = "";
  values.cluster = "cluster01";
  values.registry = "registry.vek.local";
  values.mode = "";
  values.persistence = "false";
  values.storage = "default";
  values.env = "";
  values.protocol = "";
  values.domain = "";
  values.export_type = "";
  // ExpectedInstall leaves out the storage-class question here because persistence is "false".
  ExpectRun(RunDialogue("install", "demo\n"), ExpectedInstall(values));
}

// The fifth to ninth answers are mode HA, persistence false, environment TAMRIX, protocol http and
// export type Ingress. With persistence false there is no storage-class question, so the input has
// no line for it. The component menus list "false" first, unlike those of install, which is why "
// 02 " turns redis on.
TEST(DialogueMenu, EmptyAnswerTakesADefaultThatIsNotTheFirstOption) {
  // Base service mode defaults to its second option, "separate deployment", which brings up the
  // component menus; those default to their first option, "false".
  const std::string input =
      "demo\n/k\neast\nreg:5000\n2\n2\n2\n2\n3\napps\n"
      "\n"      // base service mode: default
      "\n"      // etcd: default false
      " 02 \n"  // redis: true
      "zz\n"    // kafka: nothing chosen
      "\n";     // others
  const std::string base =
      " --set global.mode=HA   --set global.persistence=false --set global.storageClass=default"
      " --set global.imageRegistry=reg:5000 -n demo --kubeconfig /k";
  // The component keeps the release name "redis" although TAMRIX makes the main release
  // "vek-demo".
  const std::string redis_line = "helm upgrade redis ./vek/charts/redis  " + base;
  const std::string main_line =
      "helm upgrade vek-demo ./vek --set etcd.enabled=false  --set redis.enabled=false"
      " --set kafka.enabled=false --set global.url.host=\"demo.east.cluster.local\""
      " --set vek.deployEnv=TAMRIX --set vek.externalDomain=apps --set vek.exportType=Ingress"
      " --set global.httpProtocol=http " +
      base + " -f ./vek/values.yaml";
  // Written out in full, since ExpectedInstall covers only install: upgrade has other menus,
  // another summary order and the values file at the end. Etcd and kafka stay false, so helm is
  // called twice, for redis and then for the main chart.
  ExpectRun(RunDialogue("upgrade", input),
            {kNamespaceQ + kKubeConfigQ + kClusterQ + kRegistryQ + kModeMenu + kPersistenceMenu +
                 kEnvMenu + kProtocolMenu + kExportMenu + kDomainQ + kBaseModeMenu +
                 kUpgradeComponentMenus + kOthersQ +
                 "this is your install params\n"
                 "Namespace:\t demo\n"
                 "KubeConfig:\t /k\n"
                 "ClusterName:\t east\n"
                 "ImageRegistry:\t reg:5000\n"
                 "Mode:\t HA\n"
                 "Persistence:\t false\n"
                 "StorageClass:\t default\n"
                 "DeployEnv:\t TAMRIX\n"
                 "ExternalDomain:\t apps\n"
                 "$httpProtocol:\t http\n"
                 "ExportType:\t Ingress\n"
                 "EtcdEnabled:\t false\n"
                 "RedisEnabled:\t true\n"
                 "KafkaEnabled:\t false\n"
                 "Others:\t \n"
                 "[INFO] use this command upgrade redis \n" +
                 redis_line + "\nfake helm: upgrade redis done\n" +
                 "[INFO] use this command upgrade vek \n" + main_line +
                 "\nfake helm: upgrade vek-demo done\n",
             {HelmArgs(redis_line), HelmArgs(main_line)}});
}

}  // namespace
}  // namespace e2e
