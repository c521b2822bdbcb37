#pragma once

// What the tests of installing and removing the completion hooks share: the texts the hooks
// write, the error lists they print, and running the tool as a user id without a database entry
// in a home of the test's own (each test's id from the band of its file, uids.h).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"
#include "stranger.h"
#include "uids.h"

namespace e2e {

inline constexpr char kNeedsRoot[] = "running as another user needs root and /usr/bin/setpriv";

inline const std::string kInstall = "-autocomplete-install";
inline const std::string kUninstall = "-autocomplete-uninstall";
inline const std::string kNoShellsToInstall = "Did not find any shells to install\n";
inline const std::string kNoShellsToUninstall = "Did not find any shells to uninstall\n";
inline const std::string kCompinit =
    "(( $+functions[compdef] )) || { autoload -U +X compinit && compinit }";
inline const std::string kAutoload = "autoload -U +X bashcompinit && bashcompinit";

// bash and zsh evaluate the argument of "complete -C" as shell code, hence the second quoting.
std::string BashLine(const std::string& app);
std::string ZshLine(const std::string& app);
// What installing appends to a .zshrc that holds neither of the two set-up lines.
std::string ZshBlock(const std::string& app);
std::string FishFile(const std::string& app);

// The messages of a printed error list whose texts come from the operating system and so are
// not known byte for byte.
std::vector<std::string> ErrorMessages(const std::string& out);

// An error from a file operation names the operation, then the path, then the reason.
void ExpectNamesPath(const std::string& message, const std::filesystem::path& path);

bool Exists(const std::filesystem::path& path);

unsigned Umask();

// A copy of the binary the operator runs, by its resolved absolute path.
std::string AppAt(const StrangerHome& home, const std::string& relative);

RunResult RunAs(const StrangerHome& home, const std::string& app,
                const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {});

// Gives a file or directory of the home to root, so that the stranger may not write it; with
// `group`, the stranger's own group keeps the group bits.
void GiveToRoot(const std::filesystem::path& path, unsigned mode, gid_t group = 0);

void ExpectSuccess(const RunResult& result);

}  // namespace e2e
