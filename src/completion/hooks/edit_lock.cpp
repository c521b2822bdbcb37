#include "completion/hooks/edit_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "sys/error.h"
#include "sys/fd.h"

namespace completion::hooks {
namespace {

std::string NotRegular(const std::string& path) { return "open " + path + ": not a regular file"; }

}  // namespace

sys::Error LockStartUpFile(const std::string& path, sys::FileLock* lock) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
  if (!S_ISREG(info.st_mode)) return NotRegular(path);
  // Non-blocking, should a FIFO take the file's place after the look above; flock does not care
  // how the file was opened.
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  sys::Fd fd(::open(path.c_str(), O_RDONLY | kFlags));
  if (!fd.valid() && errno == EACCES) fd.reset(::open(path.c_str(), O_WRONLY | kFlags));
  if (!fd.valid()) return {};
  if (::fstat(fd.get(), &info) != 0) return sys::ErrorText("stat", path, errno);
  if (S_ISDIR(info.st_mode)) return {};
  if (!S_ISREG(info.st_mode)) return NotRegular(path);
  return lock->Take(std::move(fd), path);
}

sys::Error LockFishDir(const std::string& dir, sys::FileLock* lock) {
  sys::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Gone or closed to this user since it was found: the steps after report on it.
  if (!fd.valid()) return {};
  return lock->Take(std::move(fd), dir);
}

}  // namespace completion::hooks
