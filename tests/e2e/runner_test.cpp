// How the tool runs each Helm line: output relayed live and intact, standard input closed,
// failures and signals, a closed console, one file for both streams. `helm` here is a script that
// plays a part.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "expected.h"
#include "harness.h"
#include "scene.h"
#include "texts.h"

namespace e2e {
namespace {

const std::string kMainLine =
    "helm install vek ./vek --set etcd.enabled=false  --set redis.enabled=false"
    " --set kafka.enabled=false --set global.url.host=\"demo.cluster01.cluster.local\""
    " --set vek.deployEnv=STDK8S --set vek.externalDomain= --set vek.exportType=NodePort"
    " --set global.httpProtocol=https  --set global.mode=Standard   --set global.persistence=false"
    " --set global.storageClass=default --set global.imageRegistry=registry.vek.local -n demo"
    " --kubeconfig ";
const std::string kAnnounced = kMainAnnounced + kMainLine + "\n";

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
  const Scene scene("head -c 1048576 /dev/zero\necho \"$2\" >> ran\nexit \"$(cat status)\"\n",
                    kEtcdThenMain);
  const TempDir& dir = scene.dir;
  for (int helm_status : {0, 4}) {
    SCOPED_TRACE(helm_status);
    WriteFile(dir / "status", std::to_string(helm_status));
    std::filesystem::remove(dir / "ran");
    RunOptions options = scene.options;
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
      "exit 0\n",
      kFourLines);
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

// The numbers 1 to `last` a line each, as `seq` writes them, each byte moved up by `shift` out of
// ASCII, as Helm's `tr` below does: digit d becomes 0x80 + shift + d, a line feed 0x8a + shift.
std::string Numbers(int last, unsigned char shift) {
  std::string text;
  for (int n = 1; n <= last; ++n) text += std::to_string(n) + '\n';
  for (char& byte : text) {
    byte = static_cast<char>(byte == '\n' ? 0x8a + shift : 0x80 + shift + (byte - '0'));
  }
  return text;
}

TEST(Runner, BothStreamsIntoOneFileKeepEveryByteOfBoth) {
  // `> log 2>&1`: the tool's standard output and error are one open file, whose one position
  // both relays move. Helm first talks on standard output alone while standard error stays
  // quiet, then on standard error alone, then floods both at once. A relay that let a stream
  // take the file's position before it had data, or two relays that each took it for a write
  // of their own at the same time, would write over what the other had written. Standard
  // output's bytes lie in 0x80-0x8a and standard error's in 0x90-0x9a, the tool's own text in
  // ASCII: each part of the file must be exactly what its writer wrote, and in its place.
  constexpr int kQuiet = 2000, kFlood = 600000;
  const std::string helm = "quiet=" + std::to_string(kQuiet) + " flood=" + std::to_string(kFlood) +
                           "\n"
                           "out() { seq \"$1\" \"$2\" | tr '0-9\\n' '\\200-\\211\\212'; }\n"
                           "err() { seq \"$1\" \"$2\" | tr '0-9\\n' '\\220-\\231\\232' >&2; }\n"
                           // Quiet, for the run that shows the tool's own text alone.
                           "[ -n \"$HELM_QUIET\" ] && exit 0\n"
                           "out 1 $quiet\n"
                           "sleep 0.2\n"
                           "err 1 $quiet\n"
                           "sleep 0.2\n"
                           "out $((quiet + 1)) $flood & err $((quiet + 1)) $flood &\n"
                           "wait\n";
  Scene scene(kRecordsTheCall + kNotesItsPid + helm, kEtcdThenMain, 30);
  // The tool's own text, from a run whose Helm writes nothing.
  scene.options.argv = {"bash", "-c", "HELM_QUIET=1 \"$0\" install < answers > log 2>&1", AppBin()};
  ASSERT_EQ(e2e::Run(scene.options).status, 1);
  const std::string tool_text = ReadFile(scene.dir / "log");
  ASSERT_EQ(scene.Calls(), "etcd\nvek\n");

  std::filesystem::remove(scene.dir / "calls");
  scene.options.argv = {"bash", "-c", "\"$0\" install < answers > log 2>&1", AppBin()};
  const RunResult r = e2e::Run(scene.options);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(scene.Calls(), "etcd\nvek\n");
  const std::string log = ReadFile(scene.dir / "log");
  const std::string out = Numbers(kFlood, 0x00), err = Numbers(kFlood, 0x10);
  EXPECT_EQ(log.size(), tool_text.size() + 2 * (out.size() + err.size()))
      << "bytes were written over";
  // Each line's part ends where the main chart's line is announced.
  const size_t second = log.find("[INFO] use this command install vek ");
  ASSERT_NE(second, std::string::npos);
  std::string text, parts[2][2];
  for (size_t at = 0; at < log.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(log[at]);
    if (byte < 0x80) {
      text += log[at];
    } else {
      parts[at < second ? 0 : 1][byte < 0x90 ? 0 : 1] += log[at];
    }
  }
  EXPECT_TRUE(text == tool_text) << "the tool's own text differs:\n" << text;
  for (int line = 0; line < 2; ++line) {
    SCOPED_TRACE(line == 0 ? "etcd's line" : "the main chart's line");
    EXPECT_EQ(parts[line][0].size(), out.size());
    EXPECT_TRUE(SameBytes(parts[line][0], out)) << "standard output differs";
    EXPECT_EQ(parts[line][1].size(), err.size());
    EXPECT_TRUE(SameBytes(parts[line][1], err)) << "standard error differs";
  }
}

}  // namespace
}  // namespace e2e
