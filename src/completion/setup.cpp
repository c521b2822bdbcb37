/*
 * Applies AddHook or RemoveHook to each shell found and returns the joined failures, or nothing on
 * success. ForEachShell holds the common course: find the shells, get the executable's path once,
 * then call the hook for each. ExecutablePath reports through a bool and a text, which
 * ForEachShell turns into its own optional error.
 */
#include "completion/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "completion/error_list.h"
#include "completion/hooks.h"
#include "completion/paths.h"
#include "sys/temp_file.h"

namespace completion {
namespace {

using Hook = std::optional<std::string> (*)(const ShellTarget&, std::string_view, std::string_view);

std::optional<std::string> ForEachShell(std::string_view name, const UserDirs& user, Hook hook,
                                        std::string_view none_found) {
  const std::vector<ShellTarget> targets = FindShellTargets(user);
  // Finding no shell is an error in itself, reported before the executable's path is looked up.
  if (targets.empty()) return std::string(none_found);
  std::string bin;
  std::string error;
  if (!ExecutablePath(&bin, &error)) return error;
  ErrorList errors;
  for (const ShellTarget& target : targets) {
    // The text is moved out of `failure`, which is not used again; the remaining shells still get
    // their turn.
    if (auto failure = hook(target, name, bin)) errors.Append(std::move(*failure));
  }
  if (errors.empty()) return std::nullopt;
  return errors.Text();
}

}  // namespace

std::optional<std::string> InstallCompletion(std::string_view name, const UserDirs& user) {
  return ForEachShell(name, user, AddHook, "Did not find any shells to install");
}

std::optional<std::string> UninstallCompletion(std::string_view name, const UserDirs& user) {
  return ForEachShell(name, user, RemoveHook, "Did not find any shells to uninstall");
}

// `path` is written only on success and `error` only on failure, so the caller's other string
// keeps its value.
bool ExecutablePath(std::string* path, std::string* error) {
  constexpr const char* kSelf = "/proc/self/exe";
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlink(kSelf, target.data(), target.size());
    if (got < 0) {
      *error = sys::ErrorText("readlink", kSelf, errno);
      return false;
    }
    // Only a result shorter than the buffer is known to be complete, since readlink truncates
    // silently. A path of 300 bytes fills the first 256, and fits after one doubling to 512.
    if (static_cast<size_t>(got) < target.size()) {
      target.resize(static_cast<size_t>(got));
      break;
    }
    target.resize(target.size() * 2);
  }
  // A path that spans lines could not be found again, line by line, to be removed.
  if (target.find('\n') != std::string::npos) {
    *error = "executable path " + target + ": holds a line break";
    return false;
  }
  // The kernel names an executable deleted since it started by its old path and this mark; a
  // hook line naming it would run nothing.
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat info;
  // The suffix alone proves nothing, because a file can bear such a name; ENOENT for the full text
  // is what shows that the kernel added it.
  if (target.ends_with(kDeleted) && ::lstat(target.c_str(), &info) != 0 && errno == ENOENT) {
    *error = "executable path " + target + ": the running executable has been deleted";
    return false;
  }
  *path = CleanPath(target);
  return true;
}

}  // namespace completion
