#include "pips/cmd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pips/line_watch.h"
#include "pips/relay.h"
#include "pips/run_interrupt.h"
#include "sys/adopted.h"
#include "sys/child.h"
#include "sys/environment.h"
#include "sys/fd.h"
#include "sys/line_mark.h"
#include "sys/output.h"
#include "sys/signal_policy.h"

extern char** environ;

namespace pips {
namespace {

// The file actions and attributes of posix_spawn, released however the start ends. Each setting
// returns its error number, which Add keeps: the first failure is the one reported.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ready_ = Add(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    attr_ready_ = Add(posix_spawnattr_init(&attr), "posix_spawnattr_init");
  }
  ~SpawnSetup() {
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready_) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Keeps the failure of the setting `what`, unless one came before; true when it succeeded.
  bool Add(int error, std::string_view what) {
    if (error != 0 && !failure_) failure_ = sys::ErrorText(what, error);
    return error == 0;
  }
  // The first setting that failed, if any.
  const sys::Error& failure() const { return failure_; }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;

 private:
  bool actions_ready_ = false;
  bool attr_ready_ = false;
  sys::Error failure_;
};

// A pipe whose ends both lie above the standard descriptors, so that setting up the child's
// standard output and error can never overwrite one end with the other, even when the tool was
// started with some of 0, 1 and 2 closed.
sys::Error MakePipe(sys::Fd* read_end, sys::Fd* write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return sys::ErrorText("pipe", errno);
  sys::Fd ends[2] = {sys::Fd(fds[0]), sys::Fd(fds[1])};
  for (sys::Fd& end : ends) {
    if (end.get() > 2) continue;
    int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return sys::ErrorText("pipe", errno);
    end.reset(moved);
  }
  WidenPipe(ends[0].get());
  *read_end = std::move(ends[0]);
  *write_end = std::move(ends[1]);
  return {};
}

// Reports a run that could not start, and returns the reason as its failure.
sys::Error StartFailure(sys::Output& out, const sys::Error& reason) {
  out.Write("cmd.Start() failed with '" + reason.message() + "'\n");
  return reason;
}

sys::Error Stopped(int signal) { return "stopped by signal: " + std::string(strsignal(signal)); }

sys::Error Interrupted(int signal) {
  return "interrupted by signal: " + std::string(strsignal(signal));
}

std::string DescribeExit(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::string(strsignal(WTERMSIG(status)));
  return "wait status " + std::to_string(status);
}

// The child's standard input from /dev/null, its output and error into the pipes' writing ends,
// and its signals. The tool ignores SIGPIPE and, while this child runs, holds the stop signals,
// the interrupts, SIGCHLD and the relays' wake signal back; the child starts with none blocked and
// every signal at its default, as any program started from a shell, but those its parent left
// ignored, which a shell keeps.
void SetUpChild(SpawnSetup* setup, int stdout_write, int stderr_write) {
  setup->Add(posix_spawn_file_actions_addopen(&setup->actions, 0, "/dev/null", O_RDONLY, 0),
             "posix_spawn_file_actions_addopen");
  setup->Add(posix_spawn_file_actions_adddup2(&setup->actions, stdout_write, 1),
             "posix_spawn_file_actions_adddup2");
  setup->Add(posix_spawn_file_actions_adddup2(&setup->actions, stderr_write, 2),
             "posix_spawn_file_actions_adddup2");
  const sigset_t defaults = sys::ChildDefaultSignals();
  sigset_t none;
  sigemptyset(&none);
  setup->Add(posix_spawnattr_setsigdefault(&setup->attr, &defaults),
             "posix_spawnattr_setsigdefault");
  setup->Add(posix_spawnattr_setsigmask(&setup->attr, &none), "posix_spawnattr_setsigmask");
  setup->Add(posix_spawnattr_setflags(&setup->attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
             "posix_spawnattr_setflags");
}

// Starts `bash -c <command>` as `setup` says, with the tool's environment, `env` and the line's
// `mark`, which comes last so that nothing else can take its place; the reason when it cannot be
// started.
sys::Error StartBash(std::string_view command, const std::vector<std::string>& env,
                     const sys::LineMark& mark, const SpawnSetup& setup, pid_t* pid) {
  std::string line(command);
  char bash[] = "bash";
  char dash_c[] = "-c";
  char* argv[] = {bash, dash_c, line.data(), nullptr};

  std::vector<std::string> extra = env;
  extra.push_back(mark.entry());
  std::vector<std::string> merged = sys::MergeEnvironment(environ, extra);
  std::vector<char*> envp;
  envp.reserve(merged.size() + 1);
  for (std::string& entry : merged) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // bash is looked up on the tool's own search path only: without one the C library would try a
  // default of its own, which the operator never chose.
  if (std::getenv("PATH") == nullptr) return sys::ErrorText("exec bash", ENOENT);
  const int error = posix_spawnp(pid, bash, &setup.actions, &setup.attr, argv, envp.data());
  if (error != 0) return sys::ErrorText("exec bash", error);
  return {};
}

// Says, once per run, that a stop reached only the line's own child.
void SayLeftUnreached(int err) {
  static bool said = false;
  if (said) return;
  said = true;
  sys::Output(err).Write(
      "app: /proc does not show this process as itself, so the stop reached only the line's own "
      "shell, not what it left running\n");
}

// What the line's ending means for the run: nothing when it did its work.
sys::Error LineResult(const Ending& ending) {
  // Interrupted, the run ends after this line whatever Helm made of the interrupt: a caught one
  // still asked the whole run to stop.
  if (ending.interrupt != 0) return Interrupted(ending.interrupt);
  // Asked to stop, the line has not done what it was run for, even when Helm, stopping, exits 0.
  if (ending.stop_signal != 0) return Stopped(ending.stop_signal);
  if (ending.failure) return ending.failure;
  if (WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0) return {};
  return DescribeExit(ending.status);
}

}  // namespace

sys::Error RunCmd(std::string_view command, const std::vector<std::string>& env,
                  LineOutput console) {
  sys::Output out(console.out);
  // An argument cannot carry a NUL byte: refuse the line rather than run a truncated one.
  if (command.find('\0') != std::string_view::npos) {
    return StartFailure(out, sys::ErrorText("exec bash", EINVAL));
  }

  // Made before the pipes: without it a stop could be neither passed on nor seen, so a tool
  // left too few descriptors for it fails to start the line rather than run it unwatched.
  const sigset_t watched = sys::LineSignals();
  sys::Fd signals(::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals.valid()) return StartFailure(out, sys::ErrorText("signalfd", errno));
  sys::Fd stdout_read, stdout_write, stderr_read, stderr_write;
  if (auto error = MakePipe(&stdout_read, &stdout_write)) return StartFailure(out, error);
  if (auto error = MakePipe(&stderr_read, &stderr_write)) return StartFailure(out, error);
  SpawnSetup setup;
  SetUpChild(&setup, stdout_write.get(), stderr_write.get());
  if (setup.failure()) return StartFailure(out, setup.failure());

  const sys::RelayWakeHandler wake_handler;
  sys::HeldSignals held = sys::HoldLineSignals();
  for (int signal; (signal = held.TakePending()) != 0;) {
    if (sys::IsInterruptSignal(signal)) {
      RecordRunInterrupt(signal);
      return Interrupted(signal);
    }
    if (sys::IsStopSignal(signal)) return Stopped(signal);
  }

  // Once, before the first line: from then on the tool, not init, becomes the parent of whatever a
  // line leaves orphaned, so that a stop can reach it. Should the kernel refuse, orphans go to
  // init as under any shell, and a stop reaches the line's own child alone.
  static const bool adopting = sys::AdoptOrphans();
  static_cast<void>(adopting);
  // Whatever this line starts carries its mark, and what earlier lines left carries theirs: a
  // stop or an interrupt of this line reaches this line's processes alone, whenever they were
  // orphaned.
  const sys::LineMark mark = sys::LineMark::Next();
  pid_t pid = -1;
  if (auto error = StartBash(command, env, mark, setup, &pid)) return StartFailure(out, error);
  sys::Child child(pid);
  // Only the child may hold the writing ends now, so the relays end when the child is done.
  stdout_write.reset();
  stderr_write.reset();

  const Ending ending = RelayAndWait(
      child, {signals.get(), stdout_read.get(), console.out, stderr_read.get(), console.err}, mark);
  // What the line left running and has ended since was adopted; the line is over for it too.
  sys::ReapEndedChildren();
  if (ending.left_unreached) SayLeftUnreached(console.err);
  // Interrupted, the run ends after this line, and then the tool ends by the interrupt.
  if (ending.interrupt != 0) RecordRunInterrupt(ending.interrupt);
  return LineResult(ending);
}

}  // namespace pips
