// A deploy started the ways operators' machines really start one: under nohup over SSH, from a
// parent that ignores SIGCHLD, under a small stack limit, with the standard descriptors closed
// (a service, cron), with no PATH at all, with few descriptors left. What the parent left must
// neither stop nor hang the run, nor let a line run that a stop could not reach.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "harness.h"
#include "processes.h"
#include "scene.h"
#include "texts.h"

namespace e2e {
namespace {

// What the four lines of kFourLines record.
const std::string kFourCalls = "etcd\nredis\nkafka\nvek\n";

// A scene whose `helm` records each release it is run for and then runs `body`, on answers that
// keep every service.
Scene FourLines(const std::string& body) { return Scene(kRecordsTheCall + body, kFourLines, 20); }

// The mask of "SigIgn:" in a copy of /proc/<pid>/status.
unsigned long long IgnoredMask(const std::string& status) {
  const std::string field = "SigIgn:\t";
  const size_t at = status.find(field);
  return at == std::string::npos ? ~0ull
                                 : std::stoull(status.substr(at + field.size(), 16), nullptr, 16);
}

unsigned long long Bit(int signal) { return 1ull << (signal - 1); }

TEST(RunnerEntry, UnderNohupAHangUpChangesNothing) {
  // nohup leaves SIGHUP ignored for the tool and for what it starts, so that an SSH session that
  // closes does not end the deploy. Helm must start with it still ignored; nothing else is.
  Scene scene = FourLines(
      // What a program Helm's shell starts gets: bash ignores SIGQUIT for itself alone.
      "grep '^SigIgn:' /proc/self/status > \"$2.status\"\n"
      "if [ \"$2\" = etcd ]; then\n"
      "  echo 'helm etcd started'\n"
      "  while [ ! -e go ]; do sleep 0.01; done\n"
      "fi\n"
      "echo \"helm $2 done\"\n");
  scene.options.argv = {"nohup", AppBin(), "install"};
  scene.options.input = kFourLines;
  Started app(scene.options);
  ASSERT_TRUE(app.WaitForOutput("helm etcd started\n", 10000)) << app.out();
  ::kill(app.pid(), SIGHUP);
  // Time for a hang-up that were read to be passed on and end etcd's Helm.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  WriteFile(scene.dir / "go", "");
  const RunResult r = app.Finish();

  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(scene.Calls(), kFourCalls);
  EXPECT_TRUE(r.out.ends_with("helm vek done\n")) << r.out;
  for (const std::string release : {"etcd", "vek"}) {
    SCOPED_TRACE(release);
    const unsigned long long ignored = IgnoredMask(ReadFile(scene.dir / (release + ".status")));
    EXPECT_NE(ignored & Bit(SIGHUP), 0u) << std::hex << ignored;
    // What the tool ignores for itself stays its own.
    EXPECT_EQ(ignored & (Bit(SIGPIPE) | Bit(SIGINT) | Bit(SIGQUIT) | Bit(SIGTERM)), 0u)
        << std::hex << ignored;
  }
}

TEST(RunnerEntry, AParentThatIgnoresSigchldNeitherFailsNorHangsTheRun) {
  // Left ignored, SIGCHLD has the kernel reap Helm's shell before the tool can wait for it.
  Scene scene = FourLines("echo \"helm $2 done\"\n");
  scene.options.argv = {"bash", "-c", "trap '' CHLD; exec \"$0\" install < answers", AppBin()};
  scene.options.timeout_seconds = 10;
  constexpr int kRounds = 10;
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0, wrong = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
       ++rounds) {
    std::filesystem::remove(scene.dir / "calls");
    const auto began = std::chrono::steady_clock::now();
    const RunResult r = e2e::Run(scene.options);
    const auto took = std::chrono::steady_clock::now() - began;
    if (r.status != 1 || scene.Calls() != kFourCalls || took > std::chrono::seconds(10)) {
      ++wrong;
      ADD_FAILURE() << "round " << rounds << ": status " << r.status << ", calls:\n"
                    << scene.Calls() << r.err;
    }
  }
  std::printf("%d rounds, %d wrong\n", rounds, wrong);
  EXPECT_EQ(rounds, kRounds);
}

TEST(RunnerEntry, ASmallStackLimitStillRelays) {
  // Each thread of the tool inherits the stack limit as its stack size unless it asks for its
  // own. Helm writes on both streams; into a pipe the relay splices, into a file it reads and
  // writes through its buffer.
  if (APP_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime needs a larger stack of its own";
  Scene scene = FourLines(
      "head -c 300000 /dev/zero | tr '\\0' o\n"
      "head -c 300000 /dev/zero | tr '\\0' e >&2\n"
      "echo \"helm $2 done\"\n");
  for (const int kib : {64, 128, 256}) {
    for (const bool to_file : {false, true}) {
      SCOPED_TRACE(std::to_string(kib) + " KiB" + (to_file ? ", into a file" : ", into a pipe"));
      std::filesystem::remove(scene.dir / "calls");
      const std::string limit = "--stack=" + std::to_string(kib * 1024);
      scene.options.argv = {
          "bash", "-c",
          "exec prlimit " + limit + " \"$0\" install < answers" + (to_file ? " > log 2>&1" : ""),
          AppBin()};
      const RunResult r = e2e::Run(scene.options);
      const std::string out = to_file ? ReadFile(scene.dir / "log") : r.out + r.err;
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(scene.Calls(), kFourCalls);
      EXPECT_NE(out.find("helm vek done\n"), std::string::npos);
      for (const char c : {'o', 'e'}) EXPECT_GE(std::count(out.begin(), out.end(), c), 4 * 300000);
    }
  }
}

TEST(RunnerEntry, ClosedStandardOutputAndErrorDoNotStopTheRun) {
  // A service or a cron job may start the tool with its standard output and error closed. Helm
  // writes its standard error in many small pieces, which must go nowhere, not into a descriptor
  // of the tool's own that took the free number: the first pieces slowly, each read on its own,
  // the rest as fast as they come.
  Scene scene = FourLines(
      "for i in $(seq 50); do printf '\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x7f' >&2; sleep 0.01; "
      "done\n"
      "yes abcdefgh | tr -d '\\n' | head -c 800000 | dd bs=8 iflag=fullblock status=none >&2\n"
      "echo \"helm $2 done\"\n");
  scene.options.argv = {"bash", "-c", "exec \"$0\" install < answers >&- 2>&-", AppBin()};
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = e2e::Run(scene.options);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(scene.Calls(), kFourCalls);
  EXPECT_LT(took, std::chrono::seconds(15));
}

TEST(RunnerEntry, WithoutPathBashIsNotFound) {
  // bash comes from the tool's own search path, never from a default the operator did not set.
  Scene scene = FourLines("echo \"helm $2 done\"\n");
  scene.options.argv = {"env", "-i", AppBin(), "install"};
  scene.options.input = kFourLines;
  const RunResult r = e2e::Run(scene.options);

  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("cmd.Start() failed with 'exec bash: No such file or directory'\n"))
      << r.out;
  EXPECT_EQ(scene.Calls(), "");
}

TEST(RunnerEntry, TooFewDescriptorsToWatchALineRefuseToStartIt) {
  // Seven descriptors: the standard three and two pipes leave none for the signals, so a stop
  // could be neither seen nor passed on. The line is refused instead of run unwatched.
  Scene scene(kRecordsTheCall + kNotesItsPid + "echo \"helm $2 done\"\n", kMainOnly);
  scene.options.argv = {
      "bash", "-c", kCloseInherited + "exec prlimit --nofile=7 \"$0\" install < answers", AppBin()};
  const RunResult r = e2e::Run(scene.options);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(
      r.out.ends_with("--kubeconfig \ncmd.Start() failed with 'pipe: Too many open files'\n"))
      << r.out;
  EXPECT_EQ(scene.Calls(), "");
}

TEST(RunnerEntry, WithTheFewestDescriptorsALineRunsAndAStopStopsIt) {
  // Eight: the signals and the pipes, nothing for the relay thread; this thread relays and
  // watches alone.
  Scene scene(kRecordsTheCall + kNotesItsPid + "echo 'helm vek started'\nexec sleep 60\n",
              kMainOnly);
  scene.options.argv = {
      "bash", "-c", kCloseInherited + "exec prlimit --nofile=8 \"$0\" install < answers", AppBin()};
  Started app(scene.options);
  ASSERT_TRUE(app.WaitForOutput("helm vek started\n", 10000)) << app.out() << app.Finish().err;
  ::kill(app.pid(), SIGTERM);
  const auto stopped = std::chrono::steady_clock::now();
  const RunResult r = app.Finish();
  EXPECT_EQ(r.status, 255);
  EXPECT_LT(SecondsSince(stopped), 3);
  EXPECT_TRUE(ProcessGone(scene.Pid("vek.pid")));
}

}  // namespace
}  // namespace e2e
