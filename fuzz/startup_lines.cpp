// Start-up file lines: the input's first line (up to its line feed) is the hook line, the rest
// is the content of a start-up file, written to a file in a private directory.
//
// FileHasLine must agree with a second split of the content into lines. RemoveLine must leave
// every other line, in order, each ended by a line feed, and no copy of the hook line; the file
// keeps its permissions, and neither a backup nor a new copy is left beside it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "completion/hooks/edit.h"
#include "completion/hooks/lines.h"
#include "fuzz_support.h"

namespace {

std::string* directory = nullptr;

void RemoveDirectory() {
  std::error_code ignored;
  if (directory != nullptr) std::filesystem::remove_all(*directory, ignored);
}

// The file's lines: as RefLines, less a carriage return right before a line feed.
std::vector<std::string_view> ExpectedLines(std::string_view content) {
  std::vector<std::string_view> lines = fuzz::RefLines(content);
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool ended = i + 1 < lines.size() || content.ends_with('\n');
    if (ended && lines[i].ends_with('\r')) lines[i].remove_suffix(1);
  }
  return lines;
}

void WriteFile(const std::string& path, std::string_view content, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) fuzz::Fail("cannot create " + path);
  if (fchmod(fd, mode) != 0) fuzz::Fail("cannot chmod " + path);
  for (size_t done = 0; done < content.size();) {
    const ssize_t put = write(fd, content.data() + done, content.size() - done);
    if (put <= 0) fuzz::Fail("cannot write " + path);
    done += static_cast<size_t>(put);
  }
  close(fd);
}

std::string ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fuzz::Fail("cannot open " + path);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) fuzz::Fail("cannot read " + path);
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return content;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) fuzz::Fail("cannot stat " + path);
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string made =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/app-fuzz-lines.XXXXXX";
  if (mkdtemp(made.data()) == nullptr) fuzz::Fail("mkdtemp failed");
  directory = new std::string(made);
  std::atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const size_t first_end = data.find('\n');
  const std::string_view hook = data.substr(0, first_end);
  const std::string_view content =
      first_end == std::string_view::npos ? std::string_view() : data.substr(first_end + 1);

  const std::vector<std::string_view> lines = ExpectedLines(content);
  bool has = false;
  std::string kept;
  for (std::string_view line : lines) {
    if (line == hook) {
      has = true;
    } else {
      kept.append(line);
      // A line that ends in a carriage return keeps it, with one more before the line feed.
      if (line.ends_with('\r')) kept.push_back('\r');
      kept.push_back('\n');
    }
  }

  const std::string path = *directory + "/.bashrc";
  // Permissions an operator might give a start-up file: not the defaults a new file gets.
  constexpr mode_t kMode = 0640;
  WriteFile(path, content, kMode);

  if (completion::hooks::FileHasLine(path, hook) != has) {
    fuzz::Fail(has ? "FileHasLine missed the line" : "FileHasLine found a line that is not there",
               hook, content);
  }

  const sys::Error error = completion::hooks::RemoveLine(path, hook);
  if (error) fuzz::Fail("RemoveLine failed", "", error.message());
  fuzz::ExpectEqual(kept, ReadFile(path), "the file after RemoveLine");
  const struct stat after = StatOf(path);
  fuzz::Expect((after.st_mode & 07777) == kMode, "RemoveLine changed the file's permissions");
  fuzz::Expect(access((path + ".bck").c_str(), F_OK) != 0, "RemoveLine left its backup behind");
  size_t names = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(*directory)) {
    ++names;
  }
  fuzz::Expect(names == 1, "RemoveLine left a copy beside the file");
  if (completion::hooks::FileHasLine(path, hook)) {
    fuzz::Fail(
        "FileHasLine still finds the line after RemoveLine (expected: the line; actual: "
        "the file)",
        hook, kept);
  }
  return 0;
}
