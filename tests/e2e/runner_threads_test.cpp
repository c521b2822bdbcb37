// A line's output relayed by threads of its own and, where the system grants no thread
// (RLIMIT_NPROC, a container's pids limit), by the watch itself: the same bytes on both streams
// either way, and a stop that still ends the run, even one whose output nobody reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "processes.h"
#include "scene.h"
#include "stranger.h"
#include "sys/fd.h"
#include "texts.h"
#include "uids.h"

namespace e2e {
namespace {

constexpr size_t kPiece = 512 * 1024;
constexpr int kPieces = 6;

// A Helm that writes 3 MiB to each stream in turns, more than either pipe holds, so that a relay
// serving one stream alone would leave Helm blocked on the other; then it notes how many threads
// the tool has. Builtins only: under RLIMIT_NPROC the only process it may have is itself.
const std::string kBothStreams =
    "#!/bin/bash\n"
    "o=o; e=e\n"
    "while ((${#o} < " + std::to_string(kPiece) + ")); do o+=$o; e+=$e; done\n"
    "for ((i = 0; i < " + std::to_string(kPieces) + "; i++)); do\n"
    "  printf '%s' \"$o\"; printf '%s' \"$e\" >&2\n"
    "done\n"
    "tasks=(/proc/$PPID/task/*)\n"
    "echo \"${#tasks[@]}\" > threads\n"
    "echo \"helm $2 done\"\n";

TEST(RunnerThreads, WithoutThreadsTheWatchRelaysEveryByteOfBothStreams) {
  if (!StrangerHome::Available()) GTEST_SKIP() << "needs root and setpriv for a limited user";
  // The tool and Helm are the user's two processes; each thread the tool starts is one more.
  struct Case {
    std::string what;
    std::string limit;
    std::string threads;  // the tool's, while Helm runs
  } cases[] = {
      {"a relay thread for each stream", "", "3\n"},
      {"a thread for standard output only", "--nproc=3", "2\n"},
      {"no thread at all", "--nproc=2", "1\n"},
      // Nor a timer to cut the watch's writes short (each is queued as a pending signal).
      {"no thread, and no timer", "--nproc=2 --sigpending=0", "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kRunnerThreads, 0));
    home.Write("bin/helm", kBothStreams, 0755);
    home.Write("answers", kMainOnly);
    const RunResult r = e2e::Run(LimitedDeploy(home, c.limit, "", 40));
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 200);
    EXPECT_EQ(ReadFile(home / "threads"), c.threads);
    EXPECT_TRUE(r.out.ends_with(std::string(kPieces * kPiece, 'o') + "helm vek done\n"))
        << r.out.size() << " bytes on standard output";
    EXPECT_TRUE(r.err == std::string(kPieces * kPiece, 'e'))
        << r.err.size() << " bytes on standard error";
  }
}

TEST(RunnerThreads, WithoutThreadsAStopStillEndsARunWhoseOutputNobodyReads) {
  // The watch, relaying standard output itself, waits in a write to a pipe that is never read:
  // the stop must still reach Helm at once, and the run end once the grace period is over.
  if (!StrangerHome::Available()) GTEST_SKIP() << "needs root and setpriv for a limited user";
  StrangerHome home(TestUid(UidBand::kRunnerThreads, 1));
  home.Write("bin/helm", "#!/bin/bash\necho $$ > helm.pid\nexec head -c 5000000 /dev/zero\n", 0755);
  home.Write("answers", kMainOnly);
  const std::string console = (home / "console").string();
  ASSERT_EQ(::mkfifo(console.c_str(), 0600), 0);
  ASSERT_EQ(::chown(console.c_str(), home.uid(), home.uid()), 0);
  // Held open here and never read: a reader of the user's own would count as a process.
  const sys::Fd reader(::open(console.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.valid());
  Started app(LimitedDeploy(home, "--nproc=2", " > console", 40));
  ASSERT_TRUE(Within(10, [&] { return std::filesystem::exists(home / "helm.pid"); }));
  const pid_t helm = std::stoi(ReadFile(home / "helm.pid"));
  // Time for the pipes to fill, so that the watch waits in its write.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Stopped stopped = StopAndTime(app, helm, [&] { ::kill(app.pid(), SIGTERM); });
  ASSERT_TRUE(stopped.reached) << "the stop did not reach Helm";
  EXPECT_EQ(stopped.result.status, 255);
  ExpectTheGracePeriod(stopped);
}

}  // namespace
}  // namespace e2e
