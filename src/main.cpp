#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "completion/answer.h"
#include "completion/hooks/setup.h"
#include "install/install.h"
#include "sys/fd.h"
#include "sys/output.h"
#include "sys/signal_policy.h"
#include "upgrade/upgrade.h"
#include "version.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor or sets a disposition (no static initialiser of the tool
  // does either): what the parent left must be seen as it left it.
  sys::OpenStandardDescriptors();
  sys::NoteSignalsOnEntry();
  // A closed console must not end a deploy half-way: writes to it fail instead.
  signal(SIGPIPE, SIG_IGN);
  // Nor a file-size limit met while a start-up file is rewritten: the write fails and the
  // rewrite takes its error path, leaving the backup.
  signal(SIGXFSZ, SIG_IGN);

  const cli::Settings settings{"app", APP_VERSION};
  const cli::CommandTable table = {
      {"install", cli::MakeCommand<install::CommandInstall>},
      {"upgrade", cli::MakeCommand<upgrade::CommandUpgrade>},
  };

  sys::Output out(STDOUT_FILENO);
  sys::Output err(STDERR_FILENO);
  const char* comp_debug = std::getenv("COMP_DEBUG");
  const completion::DebugLog debug(comp_debug != nullptr && *comp_debug != '\0' ? &err : nullptr);
  const cli::Completion completion{
      [&] {
        std::vector<std::string> command_words;
        for (const auto& [word, factory] : table) command_words.push_back(word);
        return completion::AnswerCompletion(std::getenv("COMP_LINE"), command_words, out, debug);
      },
      [](std::string_view name) {
        return completion::hooks::InstallCompletion(name, completion::hooks::CurrentUserDirs());
      },
      [](std::string_view name) {
        return completion::hooks::UninstallCompletion(name, completion::hooks::CurrentUserDirs());
      },
  };

  const cli::Outcome outcome = cli::Dispatch(std::vector<std::string>(argv + 1, argv + argc),
                                             settings, table, completion, err);
  if (outcome.error) out.Write(outcome.error.message() + "\n");
  return outcome.status;
}
