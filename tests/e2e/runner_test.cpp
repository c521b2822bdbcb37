// How the tool runs each Helm line: output relayed live and intact, standard input closed,
// failures and signals, a closed console. `helm` here is a script that plays a part.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "expected.h"
#include "harness.h"

namespace e2e {
namespace {

// Install answers that skip every base service: only the main chart line runs.
const std::string kMainOnly = "demo\n\n\n\n\n2\n\n\n\n\n2\n2\n2\n\n";
const std::string kMainLine =
    "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
    " --set kafka.enabled=false --set global.url.host=\"demo.cluster01.cluster.local\""
    " --set vek.deployEnv=STDK8S --set vek.externalDomain= --set vek.exportType=NodePort"
    " --set global.httpProtocol=https  --set global.mode=Standard   --set global.persistence=false"
    " --set global.storageClass=default --set global.imageRegistry=registry.vek.local -n demo"
    " --kubeconfig ";
const std::string kAnnounced = "[INFO] use this command install vek \n" + kMainLine + "\n";

// A scratch directory with `helm` as the given script, first on PATH.
struct Scene {
  TempDir dir;
  RunOptions options;
  explicit Scene(const std::string& helm_body) {
    WriteFile(dir / "bin/helm", "#!/bin/bash\n" + helm_body, 0755);
    options.cwd = dir.path().string();
    options.path_prefix = (dir / "bin").string();
  }
};

TEST(Runner, OutputOfBothStreamsGoesToTheMatchingStreamWithNothingAdded) {
  struct Case {
    std::string helm;
    int status;
    std::string out, err;
  } cases[] = {
      {"printf 'to out'; printf 'to err' >&2\n", 1, "to out", "to err"},
      {"echo only-err >&2\n", 1, "", "only-err\n"},
      {"echo partial; exit 3\n", 255, "partial\n", ""},
      {"", 1, "", ""},
      {"kill -TERM $$\n", 255, "", ""},
      // Helm's shell dies of an interrupt that never reached the tool: an ordinary failed line.
      {"kill -INT $$\n", 255, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helm);
    Scene scene(c.helm);
    RunResult r = RunApp({"install"}, kMainOnly, scene.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    ASSERT_GE(r.out.size(), kAnnounced.size() + c.out.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kAnnounced.size() - c.out.size()), kAnnounced + c.out);
  }
}

TEST(Runner, ChildInputIsTheNullDevice) {
  // The tool's own input stays open: a child that read it would wait for ever.
  Scene scene(
      "echo \"stdin: $(readlink /proc/$$/fd/0)\"\n"
      "if read -r line; then echo \"read: $line\"; else echo 'end of input'; fi\n");
  scene.options.keep_input_open = true;
  scene.options.timeout_seconds = 20;
  RunResult r = RunApp({"install"}, kMainOnly + "leftover\n", scene.options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(kAnnounced + "stdin: /dev/null\nend of input\n"), std::string::npos)
      << r.out;
}

TEST(Runner, SlowOutputShowsBeforeTheChildEnds) {
  Scene scene("echo first\nwhile [ ! -e go ]; do sleep 0.05; done\necho second\n");
  scene.options.argv = {AppBin(), "install"};
  scene.options.input = kMainOnly;
  Started app(scene.options);
  bool seen_early = app.WaitForOutput(kAnnounced + "first\n", 10000);
  WriteFile(scene.dir / "go", "");
  EXPECT_TRUE(seen_early) << app.out();
  RunResult r = app.Finish();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.size() - 13), "first\nsecond\n");
}

TEST(Runner, LargeOutputOnBothStreamsAtOnceIsRelayedIntact) {
  // 20 MiB on each stream at the same time: a relay that serves one stream only would leave
  // the child blocked on the other, full pipe.
  Scene scene(
      "yes 'out 0123456789abcdef' | head -c 20971520 &\n"
      "yes 'err 0123456789abcdef' | head -c 20971520 >&2 &\n"
      "wait\n");
  scene.options.timeout_seconds = 120;
  RunResult r = RunApp({"install"}, kMainOnly, scene.options);
  EXPECT_EQ(r.status, 1);
  std::string expected_out, expected_err;
  while (expected_out.size() < 20971520) expected_out += "out 0123456789abcdef\n";
  while (expected_err.size() < 20971520) expected_err += "err 0123456789abcdef\n";
  expected_out.resize(20971520);
  expected_err.resize(20971520);
  ASSERT_EQ(r.err.size(), expected_err.size());
  EXPECT_TRUE(SameBytes(r.err, expected_err));
  size_t start = r.out.find(kAnnounced);
  ASSERT_NE(start, std::string::npos);
  EXPECT_TRUE(SameBytes(r.out.substr(start + kAnnounced.size()), expected_out));
}

TEST(Runner, ClosedConsoleDoesNotStopTheDeploy) {
  // The reader of the tool's output goes away after 100 bytes, long before the dialogue ends:
  // every write of the tool then fails, yet the deploy runs to its end and its status counts.
  TempDir dir;
  WriteFile(dir / "bin/helm",
            "#!/bin/bash\nhead -c 1048576 /dev/zero\necho \"$2\" >> ran\nexit \"$(cat status)\"\n",
            0755);
  WriteFile(dir / "answers", "demo\n\n\n\n\n2\n\n\n\n\n1\n2\n2\n\n");
  for (int helm_status : {0, 4}) {
    SCOPED_TRACE(helm_status);
    WriteFile(dir / "status", std::to_string(helm_status));
    std::filesystem::remove(dir / "ran");
    RunOptions options;
    options.cwd = dir.path().string();
    options.path_prefix = (dir / "bin").string();
    options.argv = {"bash", "-c",
                    "\"$0\" install < answers | head -c 100 > /dev/null; "
                    "echo \"${PIPESTATUS[0]}\"",
                    AppBin()};
    RunResult r = e2e::Run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, helm_status == 0 ? "1\n" : "255\n");
    EXPECT_EQ(ReadFile(dir / "ran"), helm_status == 0 ? "etcd\nvek\n" : "etcd\n");
  }
}

TEST(Runner, NoShellOnThePath) {
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path().string();
  options.set_env["PATH"] = (dir / "empty").string();
  RunResult r = RunApp({"install"}, kMainOnly, options);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with(kAnnounced +
                              "cmd.Start() failed with 'exec bash: No such file or directory'\n"))
      << r.out;
}

TEST(Runner, InterruptReachesHelmWhoseLastWordsComeBeforeTheToolEndsByIt) {
  // Ctrl-C goes to the whole foreground group; the tool waits for Helm's last words, then ends
  // by the interrupt as the shell expects, whatever Helm's own status.
  Scene scene(
      "trap 'echo \"helm: interrupted\" >&2; exit 130' INT\n"
      "echo started\nwhile :; do sleep 0.05; done\n");
  scene.options.argv = {AppBin(), "install"};
  scene.options.input = kMainOnly;
  Started app(scene.options);
  ASSERT_TRUE(app.WaitForOutput("started\n", 10000)) << app.out();
  ::kill(-app.pid(), SIGINT);
  RunResult r = app.Finish();
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.err, "helm: interrupted\n");
}

TEST(Runner, HelmStartsWithDefaultSignalDispositions) {
  // The tool ignores SIGPIPE for itself, and holds back the stop signals and the interrupts
  // while Helm runs; a child that inherited that would not stop when the reader of its pipe goes
  // away or on Ctrl-C.
  Scene scene("exec grep -E '^(SigIgn|SigBlk)' /proc/self/status\n");
  RunResult r = RunApp({"install"}, kMainOnly, scene.options);
  EXPECT_EQ(r.status, 1);
  for (std::string field : {"SigIgn:\t", "SigBlk:\t"}) {
    size_t at = r.out.find(field);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The standard signals 1 to 31; the C library keeps its own real-time ones for itself.
    unsigned long long mask = std::stoull(r.out.substr(at + field.size(), 16), nullptr, 16);
    EXPECT_EQ(mask & 0x7FFFFFFFull, 0u) << field;
  }
}

// A console redirected to one file for both streams (> log 2>&1), the way an operator keeps a
// record of a deploy: every line the tool and Helm wrote is in the file, in order, even when
// Helm leaves one of its streams silent while the other talks.
TEST(Runner, OneFileForBothStreamsKeepsEveryLineInOrder) {
  Scene scene(
      "echo \"$2 out\"\n"
      "sleep 0.2\n"
      "echo \"$2 more\"\n"
      "[ \"$2\" = redis ] && echo 'redis err' >&2\n"
      "exit 0\n");
  const std::string answers = "demo\n\n\n\n\n2\n\n\n\n\n1\n1\n1\n\n";
  WriteFile(scene.dir / "answers", answers);
  scene.options.argv = {"bash", "-c", "\"$0\" install < answers > log 2>&1", AppBin()};
  const RunResult r = e2e::Run(scene.options);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string log = ReadFile(scene.dir / "log");
  size_t at = log.find("this is your install params\n");
  ASSERT_NE(at, std::string::npos) << log;
  for (const std::string release : {"etcd", "redis", "kafka", "vek"}) {
    for (const std::string& line :
         {"[INFO] use this command install " + release, release + " out\n", release + " more\n"}) {
      const size_t found = log.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
      at = found + line.size();
    }
  }
  EXPECT_NE(log.find("redis err\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
