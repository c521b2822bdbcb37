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

// Both commands print these first. The storage class question is kept out because it appears only
// when persistence is on.
const std::string kClusterQuestions =
    kNamespaceQ + kKubeConfigQ + kClusterQ + kRegistryQ + kModeMenu + kPersistenceMenu;
const std::string kEnvQuestions = kEnvMenu + kProtocolMenu + kExportMenu + kDomainQ;

// The leading `--set a=1 --set b=2` come from the last answer, "a=1,b=2", split at the comma. Runs
// of blanks matter, since the echoed line is compared byte for byte.
const std::string kBase =
    " --set a=1 --set b=2 --set global.mode=Standard   --set global.persistence=true"
    " --set global.storageClass=fast --set global.imageRegistry=registry:5000 -n demo"
    " --kubeconfig /root/.kube/config";

TEST(Deploy, InstallWorkedExample) {
  Sandbox d;
  // The empty third answer takes the default cluster name, cluster01. After registry:5000 come
  // Standard, persistence on, class fast, STDK8S, https, NodePort and domain apps; then 1, 1, 2
  // choose etcd and redis but not kafka.
  RunResult r = d.Run({"install"},
                      "demo\n/root/.kube/config\n\nregistry:5000\n1\n1\nfast\n1\n1\n1\napps\n"
                      "1\n1\n2\na=1,b=2\n");
  const std::string etcd = "helm install etcd ./vek/charts/etcd  " + kBase + " ";
  const std::string redis = "helm install redis ./vek/charts/redis  " + kBase;
  // All three enabled flags are false although etcd and redis were chosen: they are installed as
  // releases of their own, so the main chart must not bring them in too. With STDK8S the release
  // is plain "vek"; TAMRIX adds the namespace.
  const std::string vek =
      "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
      " --set kafka.enabled=false --set global.url.host=\"demo.cluster01.cluster.local\""
      " --set vek.deployEnv=STDK8S --set vek.externalDomain=apps --set vek.exportType=NodePort"
      " --set global.httpProtocol=https " +
      kBase;
  // 1 is the command's own success value, passed on as the exit status.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // This order holds only if each announcement reaches standard output before helm writes its own
  // line to the same stream.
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
  // The part of the main chart line that both cases share. The storage class is "default" though
  // nobody was asked, because persistence is off.
  const std::string main_values =
      " --set global.url.host=\"demo.east.cluster.local\" --set vek.deployEnv=TAMRIX"
      " --set vek.externalDomain=apps --set vek.exportType=Ingress --set global.httpProtocol=http"
      "  --set global.mode=HA   --set global.persistence=false --set global.storageClass=default"
      " --set global.imageRegistry=registry:5000 -n demo --kubeconfig /root/.kube/config"
      " -f ./vek/values.yaml";
  // The numbers choose HA, no persistence (so no storage class question), TAMRIX, http and
  // Ingress; a storage class answer here would shift every later one.
  const std::string answers =
      "demo\n/root/.kube/config\neast\nregistry:5000\n2\n2\n2\n2\n3\napps\n";
  // The domain comes before the protocol here, the reverse of the install summary, because the
  // upgrade prints with kDomainFirst.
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
  // `flags` holds the expected etcd, redis and kafka values, one per line, and `lines` the helm
  // commands in running order. In the upgrade menus 2 means yes: "2\n1\n\n2\n\n" is separate mode,
  // etcd no, redis left at its default of no, kafka yes, and no extra values.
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
    // Each round takes the first line of `flags` and cuts it off: "false\nfalse\ntrue" becomes
    // "false\ntrue", then "true", then empty. The last value has no line break, hence the npos
    // case.
    std::string flags = c.flags;
    for (std::string name : {"EtcdEnabled", "RedisEnabled", "KafkaEnabled"}) {
      expected += name + ":\t " + flags.substr(0, flags.find('\n')) + "\n";
      flags.erase(0, flags.find('\n') == std::string::npos ? flags.size() : flags.find('\n') + 1);
    }
    expected += "Others:\t \n";
    std::vector<Strings> calls;
    for (const std::string& line : c.lines) {
      // The third word is the release, as in "helm upgrade vek-demo".
      std::string release = Words(line)[2];
      // The announcement says "vek" even when the release is vek-demo, whereas the fake helm
      // reports the full release name.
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
  // The 2 turns persistence off, so no storage class line is needed; the blank lines take the
  // defaults, which include etcd and redis.
  RunResult r = d.Run({"install"}, "demo\n\n\n\n\n2\n\n\n\n\n\n\n\n\n");
  // Helm's own 7 is not passed on: the command returns -1, of which the exit status keeps the low
  // eight bits, 255.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "fake helm: install redis fails\n");
  const std::string tail = "fake helm: install etcd done\n[INFO] use this command install redis \n";
  ASSERT_NE(r.out.find(tail), std::string::npos);
  // Nothing after the failed line: no kafka or main chart announcement, no message of its own.
  EXPECT_TRUE(r.out.ends_with(" -n demo --kubeconfig \n"));
  // With its trailing blank the text would match both an announcement and a helm command line.
  EXPECT_EQ(r.out.find("install kafka "), std::string::npos);
  EXPECT_EQ(r.out.find("install vek "), std::string::npos);
  // The failing call is recorded as well, so etcd and redis make two.
  ASSERT_EQ(d.helm.Calls().size(), 2u);
  EXPECT_EQ(d.helm.Calls()[1][1], "redis");
}

TEST(Deploy, ShellCharactersInEveryAnswerReachHelmLiterally) {
  // Each hostile answer would run `touch` if the shell interpreted it; none may.
  const std::string canary = "/tmp/app-e2e-canary";
  // A file left by an earlier run would make the check below fail.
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
    // Install takes 1 as yes for each base service; upgrade needs 2 for separate mode, then 2 for
    // each service. Either way all three run before the main chart, giving four calls.
    answers += command == "install" ? "1\n1\n1\n" : "2\n2\n2\n2\n";
    answers += hostile[7] + "\n";
    RunResult r = d.Run({command}, answers);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(canary));
    std::vector<Strings> calls = d.helm.Calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const Strings& call : calls) {
      // The words that end every call, after the shell has removed the quoting. The comma in the
      // last answer still separates two values, each with its own --set.
      const std::string base[] = {"--set",        "k=v;touch${IFS}" + canary,
                                  "--set",        "e=$(touch${IFS}" + canary + ")",
                                  "--set",        "global.mode=Standard",
                                  "--set",        "global.persistence=true",
                                  "--set",        "global.storageClass=" + hostile[5],
                                  "--set",        "global.imageRegistry=" + hostile[3],
                                  "-n",           hostile[0],
                                  "--kubeconfig", hostile[1]};
      // Keeps the iterator arithmetic below inside the call.
      ASSERT_GE(call.size(), std::size(base));
      // The upgrade's main chart call ends with two more words, "-f ./vek/values.yaml", so there
      // the compared window moves back by two.
      EXPECT_TRUE(
          std::equal(std::begin(base), std::end(base),
                     call.end() - std::ssize(base) - (call.back() == "./vek/values.yaml" ? 2 : 0)));
    }
    const Strings& vek = calls.back();
    EXPECT_EQ(vek[1], "vek-" + hostile[0]);
    // Words 0 to 2 are the verb, release and chart, and 3 to 8 the three enabled flags with their
    // --set, so the host value is word 10 and the domain, two pairs later, word 14.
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

TEST(Deploy, BidirectionalAndInvisibleCharactersInAnswersShowInTheOrderTyped) {
  // With U+202E before "moc.elpmaxe.www" a terminal that reorders text shows www.example.com
  // while Helm gets the reversed name; U+2066 and U+200F in the namespace, U+202E in an image tag
  // and the invisible U+200B, U+2060 and U+FEFF do the like. Each shows as its bytes in hex in the
  // summary and in bash's $'...' on the announced lines, which stay the lines that run: Helm gets
  // the bytes typed. The joiner U+200D, which emoji need, stays as it is.
  const std::string rlo = "\xe2\x80\xae";
  const std::string name_space = "de\xe2\x81\xa6mo\xe2\x80\x8f";
  const std::string domain = rlo + "moc.elpmaxe.www";
  const std::string tag = "image.tag=" + rlo + "3.2.1";
  const std::string note = "note=\xe2\x80\x8b\xe2\x81\xa0\xef\xbb\xbf";
  const std::string emoji = "team=\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
  const std::string shown_ns = "$'de\\xe2\\x81\\xa6mo\\xe2\\x80\\x8f'";
  const std::string base =
      " --set $'image.tag=\\xe2\\x80\\xae3.2.1' --set $'note=\\xe2\\x80\\x8b\\xe2\\x81\\xa0"
      "\\xef\\xbb\\xbf' --set '" +
      emoji +
      "' --set global.mode=Standard   --set global.persistence=false"
      " --set global.storageClass=default --set global.imageRegistry=registry.vek.local -n " +
      shown_ns + " --kubeconfig ";
  const Strings base_args = {"--set",       tag,
                             "--set",       note,
                             "--set",       emoji,
                             "--set",       "global.mode=Standard",
                             "--set",       "global.persistence=false",
                             "--set",       "global.storageClass=default",
                             "--set",       "global.imageRegistry=registry.vek.local",
                             "-n",          name_space,
                             "--kubeconfig"};
  struct Case {
    std::string command, menus, summary;
    std::string etcd, vek;
  } cases[] = {
      {"install", "1\n2\n2\n",
       "DeployEnv:\t STDK8S\n$httpProtocol:\t https\nExternalDomain:\t "
       "\\xe2\\x80\\xaemoc.elpmaxe.www\n",
       "helm install etcd ./vek/charts/etcd  " + base + " ",
       "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
       " --set kafka.enabled=false"},
      {"upgrade", "2\n2\n1\n1\n",
       "DeployEnv:\t STDK8S\nExternalDomain:\t \\xe2\\x80\\xaemoc.elpmaxe.www\n$httpProtocol:\t "
       "https\n",
       "helm upgrade etcd ./vek/charts/etcd  " + base,
       "helm upgrade vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
       " --set kafka.enabled=false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Sandbox d;
    const RunResult r = d.Run({c.command}, name_space + "\n\n\n\n\n2\n\n\n\n" + domain + "\n" +
                                               c.menus + tag + "," + note + "," + emoji + "\n");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string raw : {"\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\x8f", "\xe2\x80\x8b",
                                  "\xe2\x81\xa0", "\xef\xbb\xbf"}) {
      EXPECT_EQ(r.out.find(raw), std::string::npos) << Visible(r.out);
    }
    EXPECT_NE(r.out.find(
                  "this is your install params\nNamespace:\t de\\xe2\\x81\\xa6mo\\xe2\\x80\\x8f\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("Others:\t image.tag=\\xe2\\x80\\xae3.2.1,note=\\xe2\\x80\\x8b\\xe2\\x81\\xa0"
                   "\\xef\\xbb\\xbf," +
                   emoji + "\n"),
        std::string::npos)
        << r.out;
    const std::string vek = c.vek +
                            " --set global.url.host=$'de\\xe2\\x81\\xa6mo\\xe2\\x80\\x8f"
                            ".cluster01.cluster.local' --set vek.deployEnv=STDK8S"
                            " --set vek.externalDomain=$'\\xe2\\x80\\xaemoc.elpmaxe.www'"
                            " --set vek.exportType=NodePort --set global.httpProtocol=https " +
                            base + (c.command == "upgrade" ? " -f ./vek/values.yaml" : "");
    EXPECT_NE(r.out.find("\n" + c.etcd + "\nfake helm: " + c.command + " etcd done\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("\n" + vek + "\nfake helm: " + c.command + " vek done\n")) << r.out;

    Strings etcd_args = {c.command, "etcd", "./vek/charts/etcd"};
    etcd_args.insert(etcd_args.end(), base_args.begin(), base_args.end());
    Strings vek_args = {c.command,
                        "vek",
                        "./vek",
                        "--set",
                        "etcd.enabled=false",
                        "--set",
                        "redis.enabled=false",
                        "--set",
                        "kafka.enabled=false",
                        "--set",
                        "global.url.host=" + name_space + ".cluster01.cluster.local",
                        "--set",
                        "vek.deployEnv=STDK8S",
                        "--set",
                        "vek.externalDomain=" + domain,
                        "--set",
                        "vek.exportType=NodePort",
                        "--set",
                        "global.httpProtocol=https"};
    vek_args.insert(vek_args.end(), base_args.begin(), base_args.end());
    if (c.command == "upgrade") vek_args.insert(vek_args.end(), {"-f", "./vek/values.yaml"});
    EXPECT_EQ(d.helm.Calls(), (std::vector<Strings>{etcd_args, vek_args}));
  }
}

TEST(Deploy, ANulInAnyAnswerRunsNoHelmLine) {
  // No argument can carry a NUL, and bash would end $'de\x00mo' at the escape and run the line
  // with "de": no line runs, not even one before the line that carries the answer. The first
  // wanted line is announced, the NUL shown as \x00, and fails to start.
  const std::string nul("\0", 1);
  const std::string etcd_tail =
      " --set global.mode=Standard   --set global.persistence=false"
      " --set global.storageClass=default --set global.imageRegistry=registry.vek.local";
  struct Case {
    std::string name, command, answers, announced, reason;
  } cases[] = {
      // The external domain reaches only the main chart line, after the etcd line.
      {"install, external domain", "install", "demo\n\n\n\n\n2\n\n\n\nap" + nul + "ps\n1\n2\n2\n\n",
       "[INFO] use this command install etcd \nhelm install etcd ./vek/charts/etcd  " + etcd_tail +
           " -n demo --kubeconfig  \n",
       "ExternalDomain"},
      // The namespace reaches every line, and the release name of the main chart.
      {"upgrade, namespace", "upgrade", "de" + nul + "mo\n\n\n\n\n2\n2\n\n\n\n2\n1\n1\n2\n\n",
       "[INFO] use this command upgrade kafka \nhelm upgrade kafka ./vek/charts/kafka  " +
           etcd_tail + " -n $'de\\x00mo' --kubeconfig \n",
       "Namespace"},
      // Extra values, with the main chart line the only one.
      {"install, others", "install", "demo\n\n\n\n\n2\n\n\n\n\n2\n2\n2\nk=v" + nul + "\n",
       "[INFO] use this command install vek \nhelm install vek ./vek --set etcd.enabled=false"
       "  --set redis.enabled=false --set kafka.enabled=false"
       " --set global.url.host=\"demo.cluster01.cluster.local\" --set vek.deployEnv=STDK8S"
       " --set vek.externalDomain= --set vek.exportType=NodePort --set global.httpProtocol=https "
       " --set $'k=v\\x00'" +
           etcd_tail + " -n demo --kubeconfig \n",
       "Others"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox d;
    const RunResult r = d.Run({c.command}, c.answers);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find('\0'), std::string::npos) << Visible(r.out);
    EXPECT_TRUE(r.out.ends_with("\n" + c.announced + "cmd.Start() failed with 'the answer for " +
                                c.reason + " holds a NUL byte, which no argument can carry'\n"))
        << Visible(r.out);
    EXPECT_EQ(d.helm.Calls(), std::vector<Strings>{});
  }
}

}  // namespace
}  // namespace e2e
