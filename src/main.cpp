#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "completion/answer.h"
#include "completion/hooks/setup.h"
#include "install/install.h"
#include "pips/run_interrupt.h"
#include "sys/fd.h"
#include "sys/output.h"
#include "sys/signal_policy.h"
#include "upgrade/upgrade.h"
#include "version.h"

namespace {

// Answers the shell's completion request for the table's command words; the debug trace goes to
// `err` when COMP_DEBUG is set.
void AnswerCompletion(const char* comp_line, const cli::CommandTable& table, sys::Output& out,
                      sys::Output& err) {
  const char* comp_debug = std::getenv("COMP_DEBUG");
  const completion::DebugLog debug(comp_debug != nullptr && *comp_debug != '\0' ? &err : nullptr);
  std::vector<std::string> command_words;
  for (const auto& [word, command] : table) command_words.push_back(word);
  completion::AnswerCompletion(comp_line, command_words, out, debug);
}

}  // namespace

int main(int argc, char** argv) {
  const char* comp_line = std::getenv("COMP_LINE");
  const bool completion_request = comp_line != nullptr && *comp_line != '\0';
  // A shell starts the tool at every TAB: a completion request starts no child, holds no signal
  // and opens nothing before it answers, so it pays for none of the entry work.
  if (!completion_request) {
    // Before anything opens a descriptor or sets a disposition (no static initialiser of the
    // tool does either): what the parent left must be seen as it left it.
    sys::OpenStandardDescriptors();
    sys::NoteSignalsOnEntry();
    // Process 1 of a PID namespace would outlive Ctrl-C and a container's stop.
    if (::getpid() == 1) sys::EndBySignalsAsNamespaceInit();
  }
  sys::IgnoreWriteFailureSignals();

  const cli::Settings settings{"app", APP_VERSION};
  const cli::CommandTable table = {
      {"install",
       {install::CommandInstall::Help, install::CommandInstall::Synopsis,
        install::CommandInstall::Run}},
      {"upgrade",
       {upgrade::CommandUpgrade::Help, upgrade::CommandUpgrade::Synopsis,
        upgrade::CommandUpgrade::Run}},
  };

  sys::Output out(STDOUT_FILENO);
  sys::Output err(STDERR_FILENO);
  cli::Outcome outcome = cli::Dispatch(std::vector<std::string>(argv + 1, argv + argc),
                                       completion_request, settings, table, err);
  switch (outcome.action) {
    case cli::Action::kExit:
      break;
    case cli::Action::kAnswerCompletion:
      AnswerCompletion(comp_line, table, out, err);
      break;
    case cli::Action::kInstallHooks:
      outcome = cli::HooksDone(completion::hooks::InstallCompletion(
          settings.name, completion::hooks::CurrentUserDirs()));
      break;
    case cli::Action::kUninstallHooks:
      outcome = cli::HooksDone(completion::hooks::UninstallCompletion(
          settings.name, completion::hooks::CurrentUserDirs()));
      break;
  }
  if (outcome.error) out.Write(outcome.error.message() + "\n");
  // Ctrl-C or Ctrl-\ while a line ran ended the run after it; the tool now ends by that signal,
  // so that the shell (and a script looping over deploys) stops too, as it would for any program.
  if (const int interrupt = pips::TakeRunInterrupt(); interrupt != 0) {
    sys::EndBySignal(interrupt);
    // Still here as a namespace's init, which cannot end by its own signal: the status a shell
    // shows for one, which a calling loop, or `docker run`, sees instead.
    return 128 + interrupt;
  }
  return outcome.status;
}
