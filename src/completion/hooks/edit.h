#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/error.h"
#include "sys/file_lock.h"
#include "sys/output.h"

namespace completion::hooks {

// One edit of a bash or zsh start-up file, from its lock to its commit: the only way a hook line
// goes into such a file or comes out of it. Each edit takes the file's lock, clears under it what
// runs cut short left beside the file, looks whether anything stands at the file's backup name,
// makes its change and, unless that change was the rewrite in place (which refuses to go on over
// such a backup), says it left the backup alone: it may be the operator's own file, or one that a
// run killed while rewriting left, perhaps the only whole copy there is.
class StartUpFileEdit {
 public:
  // An edit of the start-up file at `path`. A wait for a lock another program holds and every
  // file cleared away are said on `notices`.
  StartUpFileEdit(std::string path, sys::Output& notices);
  StartUpFileEdit(const StartUpFileEdit&) = delete;
  StartUpFileEdit& operator=(const StartUpFileEdit&) = delete;

  // Appends `line` (AppendBlock), preceded in the same block by each line of `needed`, in order,
  // that the file does not hold yet. "already installed in <path>" when the file holds `line`.
  sys::Error Add(std::string_view line, std::span<const std::string_view> needed = {});

  // Takes every copy of `line` out of the file (RemoveLine). SIGINT, SIGTERM, SIGHUP and SIGQUIT
  // wait until the rewrite and its clean-up are over: a signal to stop then finds the file whole,
  // old or new, any backup whole or gone, and no copy of the file left anywhere. "does not
  // installed in <path>" when the file holds no copy.
  sys::Error Remove(std::string_view line);

 private:
  // Takes the lock and, when there was a file to lock, clears the leftovers under it; then looks
  // at the backup's name.
  sys::Error Begin();
  void NoteBackupLeftAlone() const;

  const std::string path_;
  const std::string backup_;
  sys::Output& notices_;
  // Empty when there was nothing to lock: no file, or none this user can open.
  std::optional<sys::FileLock> lock_;
  bool backup_there_ = false;
};

}  // namespace completion::hooks
