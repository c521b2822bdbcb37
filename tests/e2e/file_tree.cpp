/*
 * Takes a snapshot of a directory tree that can be compared with a later one: TreeOf walks the
 * root and files every entry under its relative path, and EntryOf records what lies there. PrintTo
 * lets GoogleTest show an entry when a comparison fails.
 */
#include "file_tree.h"

#include <sys/stat.h>

#include "expected.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace e2e {

void PrintTo(const Entry& entry, std::ostream* os) {
  *os << entry.kind << " mode " << std::oct << entry.mode << std::dec << " owner " << entry.owner;
  if (entry.kind != "dir") *os << " " << Visible(entry.content);
}

Entry EntryOf(const fs::path& path) {
  struct stat info;
  // lstat describes a link itself, so a dangling link is reported as a link, not as missing.
  if (::lstat(path.c_str(), &info) != 0) return {"missing", 0, 0, ""};
  Entry entry;
  entry.mode = info.st_mode & 07777;
  entry.owner = info.st_uid;
  if (S_ISLNK(info.st_mode)) {
    entry.kind = "link";
    entry.content = fs::read_symlink(path).string();
  } else if (S_ISDIR(info.st_mode)) {
    entry.kind = "dir";
  } else if (S_ISFIFO(info.st_mode)) {
    entry.kind = "fifo";  // reading it would wait for a writer
  } else if (S_ISSOCK(info.st_mode)) {
    entry.kind = "socket";
  } else {
    entry.kind = "file";
    entry.content = ReadFile(path);
  }
  return entry;
}

Tree TreeOf(const fs::path& root, const fs::path& skip) {
  Tree tree;
  for (auto item = fs::recursive_directory_iterator(root); item != fs::end(item); ++item) {
    // The skipped directory gets no entry of its own either, and the walk does not descend into
    // it.
    if (!skip.empty() && item->path() == skip) {
      item.disable_recursion_pending();
      continue;
    }
    // Lexically: fs::relative would follow a link and file it under the name of its target.
    tree[item->path().lexically_relative(root).string()] = EntryOf(item->path());
  }
  return tree;
}

}  // namespace e2e
