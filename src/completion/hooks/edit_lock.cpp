#include "completion/hooks/edit_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "sys/error.h"
#include "sys/fd.h"

namespace completion::hooks {
namespace {

// Long enough that a concurrent run of this tool, which holds a lock for a moment, is not
// announced; short enough that a lock held elsewhere does not pass for a hang.
constexpr std::chrono::milliseconds kPatience(1000);

std::string NotRegular(const std::string& path) { return "open " + path + ": not a regular file"; }

sys::Error Acquire(sys::Fd fd, const std::string& path, sys::Output& notices,
                   std::optional<sys::FileLock>* lock) {
  sys::FileLock taken;
  if (auto error = taken.Acquire(std::move(fd), path, kPatience, [&] {
        notices.Line("Waiting for " + path + ": another program holds its lock");
      })) {
    return error;
  }
  *lock = std::move(taken);
  return {};
}

}  // namespace

sys::Error LockStartUpFile(const std::string& path, sys::Output& notices,
                           std::optional<sys::FileLock>* lock) {
  lock->reset();
  for (;;) {
    // Without a file to lock the steps after report on the path as they always have. Only a
    // regular file is opened: opening a device may act by itself, and a FIFO blocks.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
    if (!S_ISREG(info.st_mode)) return NotRegular(path);
    // Non-blocking, should a FIFO take the file's place after the look above; flock does not
    // care how the file was opened.
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    sys::Fd fd(::open(path.c_str(), O_RDONLY | kFlags));
    if (!fd.valid() && errno == EACCES) fd.reset(::open(path.c_str(), O_WRONLY | kFlags));
    if (!fd.valid()) return {};
    if (::fstat(fd.get(), &info) != 0) return sys::ErrorText("stat", path, errno);
    if (S_ISDIR(info.st_mode)) return {};
    if (!S_ISREG(info.st_mode)) return NotRegular(path);
    if (auto error = Acquire(std::move(fd), path, notices, lock)) return error;
    // Another run may have renamed a new file over this one while this one waited: its lock
    // guards the file that is no longer at the path, so take the lock again on the one that is.
    struct stat locked, now;
    if (::fstat((*lock)->fd(), &locked) != 0) return sys::ErrorText("stat", path, errno);
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
        now.st_ino == locked.st_ino) {
      return {};
    }
    lock->reset();
  }
}

sys::Error LockFishDir(const std::string& dir, sys::Output& notices,
                       std::optional<sys::FileLock>* lock) {
  lock->reset();
  sys::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {};
  return Acquire(std::move(fd), dir, notices, lock);
}

}  // namespace completion::hooks
