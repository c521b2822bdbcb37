#include "stranger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace e2e {
namespace {

// lchown acts on a symbolic link itself, not on its target, and the group id gets the same number
// as the user id. A failure marks the test as failed but lets the caller go on.
void Own(const std::filesystem::path& path, uid_t uid) {
  if (::lchown(path.c_str(), uid, uid) != 0) {
    ADD_FAILURE() << "chown " << path << ": " << std::strerror(errno);
  }
}

// Makes the directories from `home` down to `path`, each owned by `uid`.
void MakeOwnedDirs(const std::filesystem::path& home, const std::filesystem::path& path,
                   uid_t uid) {
  std::filesystem::path current = home;
  for (const auto& part : std::filesystem::relative(path, home)) {
    // For a file directly under the home, the relative path is "." and no directory has to be
    // made.
    if (part == ".") continue;
    current /= part;
    if (!std::filesystem::exists(current)) {
      // Only directories made here get the mode and owner; existing ones keep theirs. The chmod
      // that follows makes the mode 0755 whatever the umask is.
      std::filesystem::create_directory(current);
      ::chmod(current.c_str(), 0755);
      Own(current, uid);
    }
  }
}

}  // namespace

StrangerHome::StrangerHome(uid_t uid) : uid_(uid), home_(dir_ / "home") {
  // The scratch directory is made private by default; the stranger has to get through it.
  ::chmod(dir_.path().c_str(), 0755);
  std::filesystem::create_directory(home_);
  ::chmod(home_.c_str(), 0755);
  Own(home_, uid_);
}

bool StrangerHome::Available() {
  return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

void StrangerHome::Write(const std::string& relative, const std::string& content, int mode) const {
  const std::filesystem::path path = home_ / relative;
  MakeOwnedDirs(home_, path.parent_path(), uid_);
  WriteFile(path, content, mode);
  Own(path, uid_);
}

void StrangerHome::MakeDir(const std::string& relative) const {
  MakeOwnedDirs(home_, home_ / relative, uid_);
}

std::filesystem::path StrangerHome::CopyApp(const std::string& relative) const {
  const std::filesystem::path path = home_ / relative;
  MakeOwnedDirs(home_, path.parent_path(), uid_);
  std::filesystem::copy_file(AppBin(), path, std::filesystem::copy_options::overwrite_existing);
  ::chmod(path.c_str(), 0755);
  Own(path, uid_);
  return path;
}

RunOptions StrangerHome::Options(const std::vector<std::string>& argv) const {
  const std::string id = std::to_string(uid_);
  RunOptions options;
  // With uid 1234 this gives "setpriv --reuid=1234 --regid=1234 --clear-groups --" followed by
  // argv. Clearing the supplementary groups keeps root's groups from granting access, and "--"
  // stops setpriv from reading argv's flags as its own.
  options.argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  options.argv.insert(options.argv.end(), argv.begin(), argv.end());
  options.cwd = home_.string();
  options.set_env = {{"HOME", home_.string()}, {"USER", "stranger"}};
  options.unset_env = {"XDG_CONFIG_HOME"};
  return options;
}

RunResult StrangerHome::RunApp(const std::vector<std::string>& args, const std::string& app) const {
  std::vector<std::string> argv = {app.empty() ? AppBin() : app};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(Options(argv));
}

std::vector<std::filesystem::path> StrangerHome::TempCopies() const {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
    if (entry.path().filename().string().rfind("complete-", 0) != 0) continue;
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid == uid_) {
      found.push_back(entry.path());
    }
  }
  // The new copies that replace a start-up file whole, and backups being copied where the file
  // system keeps no unnamed file, are made beside it.
  for (auto entry = std::filesystem::recursive_directory_iterator(home_, ec);
       entry != std::filesystem::end(entry); entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    if (name.find(".app-rewrite-") != std::string::npos ||
        name.find(".app-backup-") != std::string::npos) {
      found.push_back(entry->path());
    }
  }
  return found;
}

}  // namespace e2e
