#include "completion/hooks/edit.h"

#include <fcntl.h>

#include <cerrno>

#include "completion/hooks/edit_lock.h"
#include "completion/hooks/leftovers.h"
#include "completion/hooks/lines.h"
#include "completion/hooks/replace.h"
#include "sys/fd.h"
#include "sys/held_signals.h"
#include "sys/signal_policy.h"

namespace completion::hooks {
namespace {

// RemoveLine, with `in_place` the rewrite for a file that is not replaced.
sys::Error RemoveLineWith(const std::string& path, std::string_view text,
                          InPlaceRewrite& in_place) {
  bool renamed = false;
  {
    sys::Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return sys::ErrorText("open", path, errno);
    Replacement replacement;
    bool possible = false;
    if (auto error = replacement.Begin(path, in.get(), &possible)) return error;
    if (possible) {
      if (auto error = CopyOtherLines(in.get(), path, text, replacement.fd(), replacement.path())) {
        return error;
      }
      if (auto error = replacement.Commit(&renamed)) return error;
    }
  }
  if (renamed) return {};
  // The new copy, if one was made, is gone again; the rewrite reads the file as it is now.
  return in_place.RewriteWithout(text);
}

}  // namespace

sys::Error RemoveLine(const std::string& path, std::string_view text) {
  InPlaceRewrite in_place(path);
  return RemoveLineWith(path, text, in_place);
}

StartUpFileEdit::StartUpFileEdit(std::string path, sys::Output& notices)
    : path_(std::move(path)), notices_(notices), in_place_(path_) {}

sys::Error StartUpFileEdit::Begin() {
  if (auto error = LockStartUpFile(path_, notices_, &lock_)) return error;
  // Under the lock no other run is still writing one; without a file there is nothing beside it.
  if (lock_) ClearLeftovers(path_, notices_);
  in_place_.LookAtBackup();
  return {};
}

sys::Error StartUpFileEdit::Add(std::string_view line, std::span<const std::string_view> needed) {
  if (auto error = Begin()) return error;
  // Only a rewrite in place writes the backup; an append leaves it alone.
  in_place_.NoteBackupLeftAlone(notices_);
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
    in_place_.NoteBackupLeftAlone(notices_);
    return "does not installed in " + path_;
  }
  sys::Error error;
  {
    // Lifted at the end of this block, once the removal has closed and removed every file it
    // made: a signal to stop then finds the file whole, old or new, any backup whole or gone, and
    // no copy of the file left anywhere.
    const sys::HeldSignals hold = sys::HoldInterruptions();
    error = RemoveLineWith(path_, line, in_place_);
  }
  in_place_.NoteBackupLeftAlone(notices_);
  return error;
}

}  // namespace completion::hooks
