#include "completion/hooks/shells.h"

#include <sys/stat.h>

#include "text/path.h"
#include "text/shell_quote.h"

namespace completion::hooks {
namespace {

constexpr std::string_view kBashFiles[] = {".bashrc", ".bash_profile", ".bash_login", ".profile"};

// Switches on zsh's emulation of bash completion, which brings the `complete` builtin.
constexpr std::string_view kBashCompInit = "autoload -U +X bashcompinit && bashcompinit";
// That emulation's `complete` needs zsh's own completion system, which a bare .zshrc never
// loads; this loads it unless the operator's set-up already has.
constexpr std::string_view kCompInit =
    "(( $+functions[compdef] )) || { autoload -U +X compinit && compinit }";
constexpr std::string_view kZshNeeds[] = {kCompInit, kBashCompInit};

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Completer(std::string_view bin) { return text::ShellQuote(text::ShellQuote(bin)); }

}  // namespace

std::vector<ShellTarget> FindShellTargets(const UserDirs& user) {
  std::vector<ShellTarget> targets;
  if (!user.known) return targets;
  for (std::string_view name : kBashFiles) {
    std::string file = text::JoinPath(user.home, name);
    if (Exists(file)) {
      targets.emplace_back(BashTarget{std::move(file)});
      break;
    }
  }
  if (std::string zshrc = text::JoinPath(user.home, ".zshrc"); Exists(zshrc)) {
    targets.emplace_back(ZshTarget{std::move(zshrc)});
  }
  if (const std::string config_home = ConfigHome(user); !config_home.empty()) {
    if (std::string fish = text::JoinPath(config_home, "fish"); IsDirectory(fish)) {
      targets.emplace_back(FishTarget{std::move(fish)});
    }
  }
  return targets;
}

std::string BashLine(std::string_view name, std::string_view bin) {
  return "complete -C " + Completer(bin) + " " + std::string(name);
}

std::string ZshLine(std::string_view name, std::string_view bin) {
  return "complete -o nospace -C " + Completer(bin) + " " + std::string(name);
}

std::span<const std::string_view> ZshNeeds() { return kZshNeeds; }

std::string FishScript(std::string_view name, std::string_view bin) {
  const std::string cmd(name);
  // "--" ends string's options: without it a word being completed that starts with "-" (a flag of
  // this tool) is taken for one, and fish offers nothing.
  return "\n"
         "function __complete_" +
         cmd + "\n" +
         "    set -lx COMP_LINE (string join -- ' ' (commandline -o))\n"
         "    test (commandline -ct) = \"\"\n"
         "    and set COMP_LINE \"$COMP_LINE \"\n"
         "    " +
         text::FishQuote(bin) + "\n" +
         "end\n"
         "complete -c " +
         cmd + " -a \"(__complete_" + cmd + ")\"\n";
}

std::string FishFile(const FishTarget& target, std::string_view name) {
  return text::JoinPath(text::JoinPath(target.dir, "completions"), std::string(name) + ".fish");
}

}  // namespace completion::hooks
