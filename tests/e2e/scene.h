#pragma once

// Where the runner's black-box cases deploy: a scratch directory with a `helm` script first on
// PATH that plays Helm's part, the answers, and the timing of the grace period after a stop.

#include <sys/types.h>

#include <functional>
#include <string>

#include "harness.h"
#include "stranger.h"

namespace e2e {

// Lines the `helm` scripts begin with: the release each call is for (its second argument) goes
// to "calls", the script's process ID to "<release>.pid", and every release but etcd's is done
// at once.
inline const std::string kRecordsTheCall = "echo \"$2\" >> calls\n";
inline const std::string kNotesItsPid = "echo $$ > \"$2.pid\"\n";
inline const std::string kOnlyEtcdWaits =
    "[ \"$2\" = etcd ] || { echo \"helm $2 done\"; exit 0; }\n";

// Closes every descriptor above the standard three that the test run itself inherited (from
// whatever started it), in a bash script that then starts the tool under a limit on descriptors.
inline const std::string kCloseInherited =
    "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done\n";

// A scratch directory with `helm` (a bash script, the lines after "#!/bin/bash") in "bin", and
// the answers, when there are any, in "answers".
struct Scene {
  explicit Scene(const std::string& helm, const std::string& answers = "",
                 int timeout_seconds = 60);
  // What "calls" holds, "" while there is none.
  std::string Calls() const;
  // The process ID in the file `name`, 0 while it is not there whole.
  pid_t Pid(const std::string& name) const;
  // Waits for the process ID in `name`; 0 after 10 seconds.
  pid_t AwaitPid(const std::string& name) const;

  TempDir dir;
  // Runs in the directory, its "bin" first on PATH, killed past the timeout.
  RunOptions options;
};

// Options that run the tool on "answers" as `home`'s user, under `limit` (prlimit's options), its
// output redirected by `redirect`, with the home's "bin" first on PATH.
RunOptions LimitedDeploy(const StrangerHome& home, const std::string& limit,
                         const std::string& redirect = "", int timeout_seconds = 30);

// The grace period is 10 seconds from the moment the tool collects the line's shell. Measured from
// the test's side of a loaded machine the end may seem a little early (the test notices that the
// shell has gone a little late) or late, by well under the slack (10.2 seconds at most, under the
// sanitizers too); a grace cut to 8 seconds, or one of 12, is outside.
inline constexpr double kGraceSeconds = 10;
inline constexpr double kGraceSlack = 1;
inline constexpr double kGraceAtLeast = kGraceSeconds - kGraceSlack;
inline constexpr double kGraceAtMost = kGraceSeconds + kGraceSlack;

struct Stopped {
  bool reached = false;  // the process the stop was for ended by it within 5 seconds
  RunResult result;      // the run's, once it is over
  double waited = 0;     // seconds from that process's end to the run's
};

// Stops the run as `send` does (a signal to the tool, Ctrl-C on its terminal), waits for `helm`
// to end by it, and then for the run; prints how long the run took after Helm.
Stopped StopAndTime(Started& app, pid_t helm, const std::function<void()>& send);

// The run ended the grace period after Helm: not earlier, and not much later.
void ExpectTheGracePeriod(const Stopped& stopped);

}  // namespace e2e
