#include "completion/hooks/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "completion/hooks/edit.h"
#include "completion/hooks/edit_lock.h"
#include "completion/hooks/error_list.h"
#include "completion/hooks/new_file.h"
#include "completion/hooks/shells.h"
#include "sys/error.h"
#include "sys/file_lock.h"
#include "text/path.h"

namespace completion::hooks {
namespace {

// Whether anything stands at `path` itself, a symbolic link (dangling or not) included.
bool Occupied(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The running executable's absolute, clean path, symbolic links resolved.
sys::Error ExecutablePath(std::string* path) {
  constexpr const char* kSelf = "/proc/self/exe";
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlink(kSelf, target.data(), target.size());
    if (got < 0) return sys::ErrorText("readlink", kSelf, errno);
    // readlink cuts a long path without saying so, and adds no NUL. A result that fills the buffer
    // may be cut: 255 bytes in 256 are accepted, while 256 lead to another try with 512.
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
  // An existing file may really have a name ending in this mark, so the path is refused only when
  // lstat finds nothing there. Other lstat errors leave it accepted.
  if (target.ends_with(kDeleted) && ::lstat(target.c_str(), &info) != 0 && errno == ENOENT) {
    return "executable path " + target + ": the running executable has been deleted";
  }
  *path = text::CleanPath(target);
  return {};
}

// One shell's hook: a line in its start-up file for bash and zsh (StartUpFileEdit), the completion
// file in its configuration directory for fish, each under its lock.
sys::Error AddHook(const ShellTarget& target, std::string_view name, std::string_view bin,
                   sys::Output& notices) {
  if (const auto* bash = std::get_if<BashTarget>(&target)) {
    return StartUpFileEdit(bash->file, notices).Add(BashLine(name, bin));
  }
  if (const auto* zsh = std::get_if<ZshTarget>(&target)) {
    return StartUpFileEdit(zsh->file, notices).Add(ZshLine(name, bin), ZshNeeds());
  }
  const auto& fish = std::get<FishTarget>(target);
  const std::string file = FishFile(fish, name);
  std::optional<sys::FileLock> lock;
  if (auto error = LockFishDir(fish.dir, notices, &lock)) return error;
  // Whatever is at the name counts, a dangling link too: writing through it would put the file
  // wherever the link points.
  if (Occupied(file)) return "already installed at " + file;
  return WriteNewFile(file, FishScript(name, bin));
}

sys::Error RemoveHook(const ShellTarget& target, std::string_view name, std::string_view bin,
                      sys::Output& notices) {
  if (const auto* bash = std::get_if<BashTarget>(&target)) {
    return StartUpFileEdit(bash->file, notices).Remove(BashLine(name, bin));
  }
  if (const auto* zsh = std::get_if<ZshTarget>(&target)) {
    return StartUpFileEdit(zsh->file, notices).Remove(ZshLine(name, bin));
  }
  const auto& fish = std::get<FishTarget>(target);
  const std::string file = FishFile(fish, name);
  std::optional<sys::FileLock> lock;
  if (auto error = LockFishDir(fish.dir, notices, &lock)) return error;
  // What install counts as installed, a link included, is what uninstall removes.
  if (!Occupied(file)) return "does not installed in " + fish.dir;
  if (::unlink(file.c_str()) != 0) return sys::ErrorText("remove", file, errno);
  return {};
}

using Hook = sys::Error (*)(const ShellTarget&, std::string_view, std::string_view, sys::Output&);

sys::Error ForEachShell(std::string_view name, const UserDirs& user, Hook hook,
                        std::string_view none_found, sys::Output& notices) {
  const std::vector<ShellTarget> targets = FindShellTargets(user);
  if (targets.empty()) return std::string(none_found);
  std::string bin;
  // The path is the same for each shell, so failing to get it ends the run before any hook is
  // called.
  if (auto error = ExecutablePath(&bin)) return error;
  ErrorList errors;
  for (const ShellTarget& target : targets) {
    // A failure is only recorded, and the loop goes on to the next shell.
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

}  // namespace completion::hooks
