#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace e2e {

// One entry of a directory tree as a test compares it before and after a run.
struct Entry {
  std::string kind;  // "file", "dir", "link", "fifo", "socket" or "missing"
  unsigned mode = 0;
  uid_t owner = 0;
  std::string content;  // the bytes of a file, the target of a link
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& entry, std::ostream* os);

using Tree = std::map<std::string, Entry>;

Entry EntryOf(const std::filesystem::path& path);

// Everything under `root` by relative path, except what lies under `skip`.
Tree TreeOf(const std::filesystem::path& root, const std::filesystem::path& skip = {});

}  // namespace e2e
