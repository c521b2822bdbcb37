#include "scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "processes.h"

namespace e2e {

Scene::Scene(const std::string& helm, const std::string& answers, int timeout_seconds) {
  WriteFile(dir / "bin/helm", "#!/bin/bash\n" + helm, 0755);
  if (!answers.empty()) WriteFile(dir / "answers", answers);
  options.cwd = dir.path().string();
  options.path_prefix = (dir / "bin").string();
  options.timeout_seconds = timeout_seconds;
}

std::string Scene::Calls() const { return ReadFile(dir / "calls"); }

pid_t Scene::Pid(const std::string& name) const { return PidIn((dir / name).string()); }

pid_t Scene::AwaitPid(const std::string& name) const {
  pid_t pid = 0;
  Within(10, [&] { return (pid = Pid(name)) != 0; });
  return pid;
}

RunOptions LimitedDeploy(const StrangerHome& home, const std::string& limit,
                         const std::string& redirect, int timeout_seconds) {
  // The user runs a copy of its own: the build tree may lie where it cannot reach (/root).
  const std::string app = home.CopyApp("bin/app").string();
  RunOptions options = home.Options(
      {"bash", "-c", "exec prlimit " + limit + " \"$0\" install < answers" + redirect, app});
  options.path_prefix = (home / "bin").string();
  options.timeout_seconds = timeout_seconds;
  // A sanitized build's leak check would need a process of its own at the end.
  options.set_env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
  return options;
}

Stopped StopAndTime(Started& app, pid_t helm, const std::function<void()>& send) {
  Stopped stopped;
  send();
  stopped.reached = Within(5, [&] { return !Running(helm); });
  if (!stopped.reached) return stopped;
  const auto helm_ended = std::chrono::steady_clock::now();
  stopped.result = app.Finish();
  stopped.waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - helm_ended).count();
  std::printf("the run ended %.2f s after Helm\n", stopped.waited);
  return stopped;
}

void ExpectTheGracePeriod(const Stopped& stopped) {
  EXPECT_GT(stopped.waited, kGraceAtLeast) << "the grace period was cut short";
  EXPECT_LT(stopped.waited, kGraceAtMost) << "the run outlasted the grace period";
}

}  // namespace e2e
