#include "completion/hooks/edit.h"

#include <sys/stat.h>

#include "completion/hooks/edit_lock.h"
#include "completion/hooks/in_place.h"
#include "completion/hooks/leftovers.h"
#include "completion/hooks/lines.h"
#include "sys/held_signals.h"
#include "sys/signal_policy.h"

namespace completion::hooks {

StartUpFileEdit::StartUpFileEdit(std::string path, sys::Output& notices)
    : path_(std::move(path)), backup_(BackupPath(path_)), notices_(notices) {}

sys::Error StartUpFileEdit::Begin() {
  if (auto error = LockStartUpFile(path_, notices_, &lock_)) return error;
  // Under the lock no other run is still writing one; without a file there is nothing beside it.
  if (lock_) ClearLeftovers(path_, notices_);
  struct stat info;
  backup_there_ = ::lstat(backup_.c_str(), &info) == 0;
  return {};
}

void StartUpFileEdit::NoteBackupLeftAlone() const {
  if (!backup_there_) return;
  notices_.Line("Left " + backup_ +
                " alone: after a run cut short it may hold the only whole copy of " + path_ +
                "; compare the two and remove it");
}

sys::Error StartUpFileEdit::Add(std::string_view line, std::span<const std::string_view> needed) {
  if (auto error = Begin()) return error;
  // Only a rewrite in place writes the backup; an append leaves it alone.
  NoteBackupLeftAlone();
  if (FileHasLine(path_, line)) return "already installed in " + path_;
  std::string block;
  for (std::string_view first : needed) {
    if (FileHasLine(path_, first)) continue;
    block += first;
    block += '\n';
  }
  block += line;
  return AppendBlock(path_, block);
}

sys::Error StartUpFileEdit::Remove(std::string_view line) {
  if (auto error = Begin()) return error;
  if (!FileHasLine(path_, line)) {
    NoteBackupLeftAlone();
    return "does not installed in " + path_;
  }
  RemoveWay way = RemoveWay::kReplaced;
  sys::Error error;
  {
    // Lifted at the end of this block, once RemoveLine has closed and removed every file it made.
    const sys::HeldSignals hold = sys::HoldInterruptions();
    error = RemoveLine(path_, line, &way);
  }
  // The rewrite in place refuses to go on over the backup, and says so in its error; one refused
  // before it got that far, since the file cannot be written, has not said it.
  if (way != RemoveWay::kInPlace) NoteBackupLeftAlone();
  return error;
}

}  // namespace completion::hooks
