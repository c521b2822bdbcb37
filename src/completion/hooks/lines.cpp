#include "completion/hooks/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "completion/hooks/in_place.h"
#include "completion/hooks/replace.h"
#include "sys/copy.h"
#include "sys/error.h"
#include "sys/fd.h"
#include "sys/line_reader.h"
#include "sys/temp_file.h"

namespace completion::hooks {
namespace {

using sys::ErrorText;

// Creates each missing directory on the way to `dir`.
sys::Error MakeDirectories(const std::string& dir) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string prefix = dir.substr(0, end);
    if (::mkdir(prefix.c_str(), 0775) != 0 && errno != EEXIST) {
      return ErrorText("mkdir", prefix, errno);
    }
    if (end == std::string::npos) return {};
  }
}

}  // namespace

bool FileHasLine(const std::string& path, std::string_view text) {
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  sys::LineReader reader(fd.get(), path);
  std::string line;
  while (reader.Next(&line)) {
    if (line == text) return true;
  }
  return false;
}

sys::Error AppendBlock(const std::string& path, std::string_view text) {
  sys::Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.valid()) return ErrorText("open", path, errno);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return ErrorText("stat", path, errno);
  std::string block = "\n";
  block += text;
  block += '\n';
  if (auto error = sys::WriteAll(fd.get(), block, path)) {
    // Half a hook line is a command every new shell would run and fail on, and the next install
    // would append a whole one after it: cut back to what the file held. Should the cut fail too,
    // the write's error is still the one to report.
    [[maybe_unused]] const int cut = ::ftruncate(fd.get(), info.st_size);
    return error;
  }
  return fd.Close(path);
}

sys::Error WriteNewFile(const std::string& path, std::string_view content) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto error = MakeDirectories(path.substr(0, slash))) return error;
  }
  // Only a file this run makes is written: whatever is at the name, a link included, stays.
  sys::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return ErrorText("open", path, errno);
  std::string whole(content);
  whole += '\n';
  sys::Error error = sys::WriteAll(fd.get(), whole, path);
  if (!error) error = fd.Close(path);
  // A file cut short would count as installed from then on.
  if (error) ::unlink(path.c_str());
  return error;
}

namespace {

// Writes every line of `in` except those equal to `text` to `out`, each ended by "\n".
sys::Error CopyOtherLines(int in, const std::string& in_path, std::string_view text, int out,
                          const std::string& out_path) {
  sys::LineReader reader(in, in_path);
  std::string line;
  std::string pending;
  while (reader.Next(&line)) {
    if (line == text) continue;
    pending += line;
    // A kept line that ends in "\r" gets a "\r" of its own before the "\n", or it would read
    // back as a different line: "x\r" ending in "\n" is the line "x", perhaps the very hook.
    if (line.ends_with('\r')) pending += '\r';
    pending += '\n';
    if (pending.size() >= sys::kBlockSize) {
      if (auto error = sys::WriteAll(out, pending, out_path)) return error;
      pending.clear();
    }
  }
  if (reader.error()) return reader.error();
  return sys::WriteAll(out, pending, out_path);
}

// The rewrite of a file that a rename would change: a whole backup beside it, a copy in /tmp
// without the line, and that copy written back over the file's own bytes. `*opened` tells whether
// the file could be opened for writing.
sys::Error RewriteInPlace(const std::string& path, std::string_view text, bool* opened) {
  // Before anything is made: a file that cannot be written (a read-only mount, a file of another
  // user, one a running program was started from) would otherwise fail only at the copy back,
  // and leave a backup that every later run stops at. Not truncated: nothing of it changes yet.
  sys::Fd out(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  *opened = out.valid();
  if (!out.valid()) return ErrorText("open", path, errno);

  const std::string backup = BackupPath(path);
  {
    sys::Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return ErrorText("open", path, errno);
    if (auto error = MakeBackup(in.get(), path, backup)) return error;
  }

  sys::Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return ErrorText("open", path, errno);
  sys::TempFile temp;
  if (auto error = temp.Create("/tmp", "complete-")) return error;
  // Nameless from here on, so that not even a run killed outright leaves a copy of the
  // operator's file in /tmp.
  const std::string temp_path = temp.path();
  if (::unlink(temp_path.c_str()) != 0) return ErrorText("remove", temp_path, errno);
  temp.Keep();
  if (auto error = CopyOtherLines(in.get(), path, text, temp.fd(), temp_path)) return error;
  in.reset();

  if (auto error = CopyContents(temp.fd(), temp_path, out.get(), path)) return error;
  // A write that failed late shows only here, and then the backup is still needed.
  if (auto error = out.Close(path)) return error;
  if (::unlink(backup.c_str()) != 0) return ErrorText("remove", backup, errno);
  return {};
}

}  // namespace

sys::Error RemoveLine(const std::string& path, std::string_view text, RemoveWay* way) {
  RemoveWay unasked = RemoveWay::kReplaced;
  if (way == nullptr) way = &unasked;
  *way = RemoveWay::kReplaced;
  bool renamed = false;
  {
    sys::Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return ErrorText("open", path, errno);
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
  bool opened = false;
  sys::Error error = RewriteInPlace(path, text, &opened);
  *way = opened ? RemoveWay::kInPlace : RemoveWay::kUnwritable;
  return error;
}

sys::Error CopyContents(int source, const std::string& source_path, int target,
                        const std::string& target_path) {
  if (::lseek(source, 0, SEEK_SET) < 0) return ErrorText("seek", source_path, errno);
  if (::ftruncate(target, 0) != 0) return ErrorText("truncate", target_path, errno);
  if (::lseek(target, 0, SEEK_SET) < 0) return ErrorText("seek", target_path, errno);
  return sys::CopyAll(source, source_path, target, target_path);
}

}  // namespace completion::hooks
