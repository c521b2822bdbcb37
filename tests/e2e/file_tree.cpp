#include "file_tree.h"

#include <sys/stat.h>

#include <sstream>

#include "harness.h"

namespace fs = std::filesystem;

namespace e2e {

std::string Sketch(const std::string& bytes) {
  auto escaped = [](const std::string& part) {
    std::ostringstream out;
    for (unsigned char c : part) {
      if (c == '\n') {
        out << "\\n";
      } else if (c == '\r') {
        out << "\\r";
      } else if (c < 0x20 || c >= 0x7f) {
        out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
      } else {
        out << c;
      }
    }
    return out.str();
  };
  std::ostringstream out;
  out << bytes.size() << " bytes \"";
  if (bytes.size() <= 120) {
    out << escaped(bytes) << "\"";
  } else {
    out << escaped(bytes.substr(0, 60)) << "\"...\"" << escaped(bytes.substr(bytes.size() - 60))
        << "\"";
  }
  return out.str();
}

void PrintTo(const Entry& entry, std::ostream* os) {
  *os << entry.kind << " mode " << std::oct << entry.mode << std::dec << " owner " << entry.owner;
  if (entry.kind != "dir") *os << " " << Sketch(entry.content);
}

Entry EntryOf(const fs::path& path) {
  struct stat info;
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
    if (!skip.empty() && item->path() == skip) {
      item.disable_recursion_pending();
      continue;
    }
    tree[fs::relative(item->path(), root).string()] = EntryOf(item->path());
  }
  return tree;
}

}  // namespace e2e
