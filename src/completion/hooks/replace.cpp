#include "completion/hooks/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "completion/hooks/leftovers.h"
#include "sys/error.h"
#include "sys/fd.h"
#include "text/path.h"

namespace completion::hooks {
namespace {

// The extended attributes of the open file `fd`, names with values, in order; nothing when they
// cannot be read, which the caller takes for a difference.
std::optional<std::vector<std::pair<std::string, std::string>>> Attributes(int fd) {
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      // A file system without extended attributes counts as an empty list, so two files there
      // compare equal. Other failures give nothing.
      if (errno == ENOTSUP) return std::vector<std::pair<std::string, std::string>>{};
      return std::nullopt;
    }
    names.resize(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    // ERANGE means the list grew between asking its size and reading it, so both steps are
    // repeated.
    if (errno != ERANGE) return std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> attributes;
  for (size_t start = 0; start < names.size();) {
    const size_t end = names.find('\0', start);
    const std::string name = names.substr(start, end - start);
    // Names lie back to back, each ended by a NUL: in "user.a\0user.b\0" the first ends at 6 and
    // the next starts at 7.
    start = end == std::string::npos ? names.size() : end + 1;
    std::string value;
    for (;;) {
      const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      // An attribute removed since the names were listed ends up here too, and so counts as a
      // difference.
      if (size < 0) return std::nullopt;
      value.resize(static_cast<size_t>(size));
      const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        break;
      }
      if (errno != ERANGE) return std::nullopt;
    }
    attributes.emplace_back(name, std::move(value));
  }
  // The kernel promises no order, and comparing vectors depends on it; sorting makes equal sets
  // compare equal.
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

}  // namespace

sys::Error Replacement::Begin(const std::string& path, int current, bool* possible) {
  *possible = false;
  // Where a rename would change what the file is: a symbolic link would become a file, other
  // names would keep the old content, another owner's file would become this user's, and one its
  // owner may not write would be changed past its own mode, through its folder.
  struct stat named, open;
  if (::lstat(path.c_str(), &named) != 0) return sys::ErrorText("stat", path, errno);
  if (::fstat(current, &open) != 0) return sys::ErrorText("stat", path, errno);
  if (!S_ISREG(named.st_mode) || named.st_dev != open.st_dev || named.st_ino != open.st_ino ||
      named.st_nlink != 1 || named.st_uid != ::geteuid() || (named.st_mode & S_IWUSR) == 0) {
    return {};
  }
  std::string folder = text::SplitPath(path).first;
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return {};

  temp_.emplace();
  if (auto error = MakeLeftoverFile(path, Leftover::kReplacement, &*temp_)) return error;
  if (::fchmod(temp_->fd(), named.st_mode & 07777) != 0) {
    return sys::ErrorText("chmod", temp_->path(), errno);
  }
  // What the new file is given by the folder (its group in a set-group-ID folder, a default
  // ACL) must be what the old one had: anything else would be lost or gained by the rename.
  struct stat made;
  if (::fstat(temp_->fd(), &made) != 0) return sys::ErrorText("stat", temp_->path(), errno);
  const auto old_attributes = Attributes(current);
  if (made.st_gid != named.st_gid || (made.st_mode & 07777) != (named.st_mode & 07777) ||
      !old_attributes || old_attributes != Attributes(temp_->fd())) {
    temp_.reset();
    return {};
  }
  target_ = path;
  folder_ = std::move(folder);
  *possible = true;
  return {};
}

sys::Error Replacement::Commit(bool* renamed) {
  *renamed = false;
  if (::fsync(temp_->fd()) != 0) return sys::ErrorText("sync", temp_->path(), errno);
  if (auto error = temp_->Close()) return error;
  // A rename can fail for reasons no look beforehand sees, a file bind-mounted onto the path say:
  // the caller then rewrites it in place.
  if (::rename(temp_->path().c_str(), target_.c_str()) != 0) {
    temp_.reset();
    return {};
  }
  temp_->Keep();
  *renamed = true;
  // So that the rename itself survives a crash.
  sys::Fd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return sys::ErrorText("open", folder_, errno);
  if (::fsync(folder.get()) != 0) return sys::ErrorText("sync", folder_, errno);
  return {};
}

}  // namespace completion::hooks
