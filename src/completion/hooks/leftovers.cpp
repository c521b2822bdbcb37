#include "completion/hooks/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "text/path.h"

namespace completion::hooks {
namespace {

struct Kind {
  Leftover kind;
  std::string_view marker;
  std::string_view what;  // for the notice
};

constexpr Kind kKinds[] = {
    {Leftover::kReplacement, ".app-rewrite-", "a new copy"},
    {Leftover::kBackupCopy, ".app-backup-", "a partial backup"},
};

bool IsToken(std::string_view text) {
  return text.size() == sys::TempFile::kTokenLength &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

const Kind& KindOf(Leftover kind) {
  for (const Kind& known : kKinds) {
    if (known.kind == kind) return known;
  }
  return kKinds[0];
}

}  // namespace

sys::Error MakeLeftoverFile(const std::string& path, Leftover kind, sys::TempFile* file) {
  const auto [folder, name] = text::SplitPath(path);
  return file->Create(folder, name + std::string(KindOf(kind).marker),
                      sys::TempFile::Suffix::kToken);
}

void ClearLeftovers(const std::string& path, sys::Output& notices) {
  const auto [folder, name] = text::SplitPath(path);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  struct Found {
    std::string name;
    const Kind* kind;
  };
  std::vector<Found> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(name)) continue;
    const std::string_view rest = entry_name.substr(name.size());
    for (const Kind& kind : kKinds) {
      if (rest.starts_with(kind.marker) && IsToken(rest.substr(kind.marker.size()))) {
        found.push_back({std::string(entry_name), &kind});
      }
    }
  }
  for (const Found& leftover : found) {
    struct stat info;
    // Only what a run of this user can have made; best effort, since a leftover harms nothing
    // but the space it takes.
    if (::fstatat(::dirfd(dir.get()), leftover.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::unlinkat(::dirfd(dir.get()), leftover.name.c_str(), 0) == 0) {
      notices.Line("Removed " + text::JoinPath(folder, leftover.name) + ", " +
                   std::string(leftover.kind->what) + " of " + path +
                   " that a run cut short left behind");
    }
  }
}

}  // namespace completion::hooks
