#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "completion/hooks/user.h"

namespace completion::hooks {

// The shells found in the operator's home, each with where its hook goes.
struct BashTarget {
  std::string file;  // the first of .bashrc, .bash_profile, .bash_login, .profile
};
struct ZshTarget {
  std::string file;  // .zshrc
};
struct FishTarget {
  std::string dir;  // the fish configuration directory
};
using ShellTarget = std::variant<BashTarget, ZshTarget, FishTarget>;

// The shells whose start-up files exist, in the order bash, zsh, fish.
std::vector<ShellTarget> FindShellTargets(const UserDirs& user);

// The texts that register `bin` as the completer of `name`. Both bash and zsh run the text after
// -C as shell code, so in their lines a path that is not a plain word is quoted twice: once to
// make it one word when the hook line is read and once more for when the completer is run. The
// fish script runs the path as a command of its own, so there it is quoted once, for fish.
std::string BashLine(std::string_view name, std::string_view bin);
std::string ZshLine(std::string_view name, std::string_view bin);
std::string FishScript(std::string_view name, std::string_view bin);

// The lines that the zsh hook line needs before it, in this order, each unless .zshrc holds it.
std::span<const std::string_view> ZshNeeds();

// Where the fish completion file for `name` goes in the fish configuration directory.
std::string FishFile(const FishTarget& target, std::string_view name);

}  // namespace completion::hooks
