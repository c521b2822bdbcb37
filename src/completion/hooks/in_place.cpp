#include "completion/hooks/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "completion/hooks/leftovers.h"
#include "completion/hooks/lines.h"
#include "sys/copy.h"
#include "sys/error.h"
#include "sys/fd.h"
#include "sys/temp_file.h"
#include "text/path.h"

namespace completion::hooks {
namespace {

using sys::ErrorText;

// The whole copy a rewrite in place keeps beside the file until it is done.
std::string BackupPath(const std::string& path) { return path + ".bck"; }

// What the operator is told when something stands at the backup's name of `file`: it may be the
// only whole copy of the file there is.
std::string BackupInTheWay(const std::string& backup, const std::string& file) {
  return backup + " already exists: compare it with " + file +
         ", keep what you need, remove it, and run again";
}

}  // namespace

sys::Error MakeBackup(int source, const std::string& source_path, const std::string& backup) {
  struct stat info;
  if (::fstat(source, &info) != 0) return ErrorText("stat", source_path, errno);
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
    if (errno != EOPNOTSUPP && errno != EISDIR) return ErrorText("open", backup, errno);
    if (auto error = MakeLeftoverFile(source_path, Leftover::kBackupCopy, &named)) return error;
  }
  const int out = unnamed.valid() ? unnamed.get() : named.fd();

  // Exactly the file's bits, whatever the file-creation mask.
  if (::fchmod(out, info.st_mode & 0777) != 0) return ErrorText("chmod", backup, errno);
  if (auto error = sys::CopyAll(source, source_path, out, backup)) return error;
  if (::fsync(out) != 0) return ErrorText("sync", backup, errno);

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
    return ErrorText("link", backup, errno);
  }
  return {};
}

sys::Error CopyContents(int source, const std::string& source_path, int target,
                        const std::string& target_path) {
  if (::lseek(source, 0, SEEK_SET) < 0) return ErrorText("seek", source_path, errno);
  if (::ftruncate(target, 0) != 0) return ErrorText("truncate", target_path, errno);
  if (::lseek(target, 0, SEEK_SET) < 0) return ErrorText("seek", target_path, errno);
  return sys::CopyAll(source, source_path, target, target_path);
}

InPlaceRewrite::InPlaceRewrite(std::string path)
    : path_(std::move(path)), backup_(BackupPath(path_)) {}

void InPlaceRewrite::LookAtBackup() {
  struct stat info;
  backup_there_ = ::lstat(backup_.c_str(), &info) == 0;
}

// A whole backup beside the file, a copy in /tmp without the line, and that copy written back
// over the file's own bytes.
sys::Error InPlaceRewrite::RewriteWithout(std::string_view text) {
  // Before anything is made: a file that cannot be written (a read-only mount, a file of another
  // user, one a running program was started from) would otherwise fail only at the copy back,
  // and leave a backup that every later run stops at. Not truncated: nothing of it changes yet.
  sys::Fd out(::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!out.valid()) return ErrorText("open", path_, errno);

  // From here on MakeBackup's refusal speaks of whatever stands at the backup's name.
  backup_tried_ = true;
  {
    sys::Fd in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return ErrorText("open", path_, errno);
    if (auto error = MakeBackup(in.get(), path_, backup_)) return error;
  }

  sys::Fd in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return ErrorText("open", path_, errno);
  sys::TempFile temp;
  if (auto error = temp.Create("/tmp", "complete-")) return error;
  // Nameless from here on, so that not even a run killed outright leaves a copy of the
  // operator's file in /tmp.
  const std::string temp_path = temp.path();
  if (::unlink(temp_path.c_str()) != 0) return ErrorText("remove", temp_path, errno);
  temp.Keep();
  if (auto error = CopyOtherLines(in.get(), path_, text, temp.fd(), temp_path)) return error;
  in.reset();

  if (auto error = CopyContents(temp.fd(), temp_path, out.get(), path_)) return error;
  // A write that failed late shows only here, and then the backup is still needed.
  if (auto error = out.Close(path_)) return error;
  if (::unlink(backup_.c_str()) != 0) return ErrorText("remove", backup_, errno);
  return {};
}

void InPlaceRewrite::NoteBackupLeftAlone(sys::Output& notices) const {
  if (!backup_there_ || backup_tried_) return;
  notices.Line("Left " + backup_ +
               " alone: after a run cut short it may hold the only whole copy of " + path_ +
               "; compare the two and remove it");
}

}  // namespace completion::hooks
