#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "install/install.h"
#include "sys/output.h"
#include "upgrade/upgrade.h"
#include "version.h"

namespace {

std::optional<std::string> CompletionUnavailable(std::string_view /*name*/) {
  return "shell completion cannot be installed or removed by this build";
}

}  // namespace

int main(int argc, char** argv) {
  // A closed console must not end a deploy half-way: writes to it fail instead.
  signal(SIGPIPE, SIG_IGN);

  const cli::Settings settings{"app", APP_VERSION};
  const cli::CommandTable table = {
      {"install", cli::MakeCommand<install::CommandInstall>},
      {"upgrade", cli::MakeCommand<upgrade::CommandUpgrade>},
  };
  const cli::Completion completion{nullptr, CompletionUnavailable, CompletionUnavailable};

  sys::Output err(STDERR_FILENO);
  const cli::Outcome outcome = cli::Dispatch(std::vector<std::string>(argv + 1, argv + argc),
                                             settings, table, completion, err);
  if (outcome.error) {
    sys::Output out(STDOUT_FILENO);
    out.Write(*outcome.error + "\n");
  }
  return outcome.status;
}
