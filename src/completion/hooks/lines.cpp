#include "completion/hooks/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/error.h"
#include "sys/fd.h"
#include "sys/line_reader.h"

namespace completion::hooks {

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
  if (!fd.valid()) return sys::ErrorText("open", path, errno);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return sys::ErrorText("stat", path, errno);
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

}  // namespace completion::hooks
