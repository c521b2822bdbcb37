#include "completion/hooks/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/error.h"
#include "sys/fd.h"

namespace completion::hooks {
namespace {

// Creates each missing directory on the way to `dir`.
sys::Error MakeDirectories(const std::string& dir) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string prefix = dir.substr(0, end);
    if (::mkdir(prefix.c_str(), 0775) != 0 && errno != EEXIST) {
      return sys::ErrorText("mkdir", prefix, errno);
    }
    if (end == std::string::npos) return {};
  }
}

}  // namespace

sys::Error WriteNewFile(const std::string& path, std::string_view content) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto error = MakeDirectories(path.substr(0, slash))) return error;
  }
  // Only a file this run makes is written: whatever is at the name, a link included, stays.
  sys::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return sys::ErrorText("open", path, errno);
  std::string whole(content);
  whole += '\n';
  sys::Error error = sys::WriteAll(fd.get(), whole, path);
  if (!error) error = fd.Close(path);
  // A file cut short would count as installed from then on.
  if (error) ::unlink(path.c_str());
  return error;
}

}  // namespace completion::hooks
