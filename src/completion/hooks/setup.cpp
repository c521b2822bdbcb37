#include "completion/hooks/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "completion/hooks/error_list.h"
#include "completion/hooks/shells.h"
#include "sys/error.h"
#include "text/path.h"

namespace completion::hooks {
namespace {

using Hook = sys::Error (*)(const ShellTarget&, std::string_view, std::string_view, sys::Output&);

sys::Error ForEachShell(std::string_view name, const UserDirs& user, Hook hook,
                        std::string_view none_found, sys::Output& notices) {
  const std::vector<ShellTarget> targets = FindShellTargets(user);
  if (targets.empty()) return std::string(none_found);
  std::string bin;
  if (auto error = ExecutablePath(&bin)) return error;
  ErrorList errors;
  for (const ShellTarget& target : targets) {
    if (auto failure = hook(target, name, bin, notices)) errors.Append(failure.message());
  }
  if (errors.empty()) return {};
  return errors.Text();
}

}  // namespace

sys::Error InstallCompletion(std::string_view name, const UserDirs& user, sys::Output& notices) {
  return ForEachShell(name, user, AddHook, "Did not find any shells to install", notices);
}

sys::Error InstallCompletion(std::string_view name, const UserDirs& user) {
  sys::Output notices(STDERR_FILENO);
  return InstallCompletion(name, user, notices);
}

sys::Error UninstallCompletion(std::string_view name, const UserDirs& user, sys::Output& notices) {
  return ForEachShell(name, user, RemoveHook, "Did not find any shells to uninstall", notices);
}

sys::Error UninstallCompletion(std::string_view name, const UserDirs& user) {
  sys::Output notices(STDERR_FILENO);
  return UninstallCompletion(name, user, notices);
}

sys::Error ExecutablePath(std::string* path) {
  constexpr const char* kSelf = "/proc/self/exe";
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlink(kSelf, target.data(), target.size());
    if (got < 0) return sys::ErrorText("readlink", kSelf, errno);
    if (static_cast<size_t>(got) < target.size()) {
      target.resize(static_cast<size_t>(got));
      break;
    }
    target.resize(target.size() * 2);
  }
  // A path that spans lines could not be found again, line by line, to be removed.
  if (target.find('\n') != std::string::npos) {
    return "executable path " + target + ": holds a line break";
  }
  // The kernel names an executable deleted since it started by its old path and this mark; a
  // hook line naming it would run nothing.
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat info;
  if (target.ends_with(kDeleted) && ::lstat(target.c_str(), &info) != 0 && errno == ENOENT) {
    return "executable path " + target + ": the running executable has been deleted";
  }
  *path = text::CleanPath(target);
  return {};
}

}  // namespace completion::hooks
