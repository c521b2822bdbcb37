#include "completion/hooks/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "completion/hooks/leftovers.h"
#include "sys/copy.h"
#include "sys/error.h"
#include "sys/fd.h"
#include "sys/temp_file.h"
#include "text/path.h"

namespace completion::hooks {

std::string BackupPath(const std::string& path) { return path + ".bck"; }

std::string BackupInTheWay(const std::string& backup, const std::string& file) {
  return backup + " already exists: compare it with " + file +
         ", keep what you need, remove it, and run again";
}

sys::Error MakeBackup(int source, const std::string& source_path, const std::string& backup) {
  struct stat info;
  if (::fstat(source, &info) != 0) return sys::ErrorText("stat", source_path, errno);
  // Anything there may be the only whole copy the operator has, an earlier run's included; the
  // link below would refuse it too, but only after copying the whole file for nothing.
  struct stat existing;
  if (::lstat(backup.c_str(), &existing) == 0) return BackupInTheWay(backup, source_path);

  const std::string folder = text::SplitPath(backup).first;
  // In the backup's own folder, so that it can be linked there: a file without a name, which
  // vanishes with the descriptor whatever ends the run, even SIGKILL.
  sys::Fd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  // A file system that keeps no unnamed files (FUSE, NFS, CIFS) gets a temporary name, removed
  // on every path but SIGKILL; a copy a killed run left there is cleared by the next run.
  sys::TempFile named;
  if (!unnamed.valid()) {
    if (errno != EOPNOTSUPP && errno != EISDIR) return sys::ErrorText("open", backup, errno);
    if (auto error = MakeLeftoverFile(source_path, Leftover::kBackupCopy, &named)) return error;
  }
  const int out = unnamed.valid() ? unnamed.get() : named.fd();

  if (::fchmod(out, info.st_mode & 0777) != 0) return sys::ErrorText("chmod", backup, errno);
  if (auto error = sys::CopyAll(source, source_path, out, backup)) return error;
  if (::fsync(out) != 0) return sys::ErrorText("sync", backup, errno);

  // link(2) never follows or replaces what stands at its new name.
  int linked;
  if (unnamed.valid()) {
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    linked = ::link(named.path().c_str(), backup.c_str());
  }
  if (linked != 0) {
    if (errno == EEXIST) return BackupInTheWay(backup, source_path);
    return sys::ErrorText("link", backup, errno);
  }
  return {};
}

}  // namespace completion::hooks
