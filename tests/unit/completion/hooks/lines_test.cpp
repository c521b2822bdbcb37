#include "completion/hooks/lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "completion/hooks/busy_file.h"
#include "file_text.h"
#include "scratch_dir.h"
#include "sys/fd.h"

namespace completion::hooks {
namespace {

const std::string kLine = "complete -C /opt/tools/app app";
// Crosses the read block more than once, with a CRLF split over a block's end in one place.
const std::string kLong = std::string(65535, 'x') + std::string(200000, 'y');

TEST(FileHasLine, ComparesWholeLines) {
  struct Case {
    std::string name;
    std::string content;
    std::string text;
    bool found;
  } cases[] = {
      {"plain", "a\n" + kLine + "\nb\n", kLine, true},
      {"crlf", "a\r\n" + kLine + "\r\nb\r\n", kLine, true},
      {"no final newline", "a\n" + kLine, kLine, true},
      {"final cr without newline stays", "a\n" + kLine + "\r", kLine, false},
      {"blanks are not trimmed", " " + kLine + "\n", kLine, false},
      {"a longer line is not a match", kLine + " x\n", kLine, false},
      {"a prefix is not a match", "complete -C\n", kLine, false},
      {"empty file", "", kLine, false},
      {"empty line", "a\n\nb\n", "", true},
      {"no empty line after the last", "a\n", "", false},
      {"long line", "a\n" + kLong + "\r\nb", kLong, true},
      {"long line not matching its prefix", kLong + "\n", kLong.substr(0, 65535), false},
      {"cr just after a read block", std::string(65535, 'z') + "\r\n" + kLine + "\n", kLine, true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir / "rc", c.content);
    EXPECT_EQ(FileHasLine(dir / "rc", c.text), c.found);
  }
  EXPECT_FALSE(FileHasLine(dir / "missing", kLine));
  EXPECT_FALSE(FileHasLine(dir / "", kLine));  // a directory reads as nothing
}

TEST(RemoveLine, DropsEveryCopyAndKeepsTheRestInOrder) {
  struct Case {
    std::string name;
    std::string content;
    std::string rewritten;
  } cases[] = {
      {"one copy", "a\n\n" + kLine + "\nb\n", "a\n\nb\n"},
      {"every copy", kLine + "\na\n" + kLine + "\n" + kLine + "\nb\n" + kLine + "\n", "a\nb\n"},
      {"crlf lines end in lf", "a\r\n" + kLine + "\r\nb\r\n", "a\nb\n"},
      {"last line gets a newline", "a\n" + kLine + "\nb", "a\nb\n"},
      {"last line was the hook", "a\n" + kLine, "a\n"},
      {"only the hook", kLine + "\n", ""},
      {"similar lines stay", " " + kLine + "\n" + kLine + "x\n",
       " " + kLine + "\n" + kLine + "x\n"},
      {"long lines", kLong + "\n" + kLine + "\n" + kLong, kLong + "\n" + kLong + "\n"},
      // Lines that end in a carriage return of their own must not read back as the hook.
      {"a line ending in cr before crlf", "a\n" + kLine + "\r\r\n", "a\n" + kLine + "\r\r\n"},
      {"a last line ending in cr", kLine + "\n" + kLine + "\r", kLine + "\r\r\n"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rc = dir / "rc";
    WriteText(rc, c.content);
    ::chmod(rc.c_str(), 0640);
    struct stat before;
    ::stat(rc.c_str(), &before);

    EXPECT_EQ(RemoveLine(rc, kLine), sys::Error());
    EXPECT_EQ(ReadText(rc), c.rewritten);
    EXPECT_FALSE(FileHasLine(rc, kLine));
    struct stat after;
    ::stat(rc.c_str(), &after);
    // A plain file is replaced whole, with its mode, and nothing is left beside it.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"rc"});
  }
}

TEST(RemoveLine, AFileThatARenameWouldChangeIsRewrittenInPlace) {
  struct Case {
    std::string what;
    std::string edited;  // the name RemoveLine is given
    std::string other;   // another name that must still lead to the edited content
    std::function<void(const ScratchDir&)> make;
  };
  const std::vector<Case> cases = {
      {"a symbolic link to the file", "link", "rc",
       [](const ScratchDir& dir) { std::filesystem::create_symlink("rc", dir / "link"); }},
      {"a file with a second name", "rc", "second",
       [](const ScratchDir& dir) { ::link((dir / "rc").c_str(), (dir / "second").c_str()); }},
      // Its owner may not write it: only root gets this far, and the file stays what it was.
      {"a file its owner may not write", "rc", "rc",
       [](const ScratchDir& dir) { ::chmod((dir / "rc").c_str(), 0440); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteText(dir / "rc", "a\n" + kLine + "\nb\n");
    ::chmod((dir / "rc").c_str(), 0640);
    c.make(dir);
    struct stat before;
    ASSERT_EQ(::stat((dir / "rc").c_str(), &before), 0);
    const std::set<std::string> names = dir.Names();

    const sys::Error error = RemoveLine(dir / c.edited, kLine);
    if (::geteuid() != 0 && c.other == c.edited) {
      // Refused before anything is made beside it.
      EXPECT_EQ(error, "open " + (dir / "rc") + ": " + std::strerror(EACCES));
      EXPECT_EQ(ReadText(dir / "rc"), "a\n" + kLine + "\nb\n");
      EXPECT_EQ(dir.Names(), names);
      continue;
    }
    EXPECT_EQ(error, sys::Error());
    EXPECT_EQ(ReadText(dir / c.other), "a\nb\n");
    struct stat after;
    ASSERT_EQ(::stat((dir / "rc").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(dir.Names(), names);
  }
}

// Only the rewrite in place writes the file itself, and it opens the file for writing before it
// makes anything; a replacement is renamed over it, which a running program does not prevent.
TEST(RemoveLine, AFileThatCannotBeWrittenIsRefusedBeforeAnythingIsMadeBesideIt) {
  struct Case {
    std::string what;
    std::string edited;  // the name RemoveLine is given
    std::function<void(const ScratchDir&)> make;
    RemoveWay way;
  };
  const std::vector<Case> cases = {
      {"a symbolic link to it", "link",
       [](const ScratchDir& dir) { std::filesystem::create_symlink("rc", dir / "link"); },
       RemoveWay::kUnwritable},
      {"a second name of it", "rc",
       [](const ScratchDir& dir) { ::link((dir / "rc").c_str(), (dir / "second").c_str()); },
       RemoveWay::kUnwritable},
      {"the file alone, replaced whole", "rc", [](const ScratchDir&) {}, RemoveWay::kReplaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string lines = "a\n" + kLine + "\nb\n";
    const BusyFile busy(dir / "rc", lines);
    const std::string content = ReadText(dir / "rc");
    c.make(dir);
    const std::set<std::string> names = dir.Names();

    RemoveWay way = RemoveWay::kInPlace;
    const sys::Error error = RemoveLine(dir / c.edited, kLine, &way);
    EXPECT_EQ(way, c.way);
    if (c.way == RemoveWay::kReplaced) {
      EXPECT_EQ(error, sys::Error());
      EXPECT_FALSE(FileHasLine(dir / "rc", kLine));
      EXPECT_EQ(dir.Names(), names);
      continue;
    }
    EXPECT_EQ(error, "open " + (dir / c.edited) + ": " + std::strerror(ETXTBSY));
    EXPECT_TRUE(ReadText(dir / "rc") == content);
    EXPECT_EQ(dir.Names(), names);
  }
}

TEST(RemoveLine, AFileThatCannotBeReadIsLeftAlone) {
  ScratchDir dir;
  const auto error = RemoveLine(dir / "missing", kLine);
  ASSERT_TRUE(error);
  EXPECT_EQ(error.message(), "open " + (dir / "missing") + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.bck"));
}

TEST(AppendBlock, EndsAnUnfinishedLineOrLeavesAnEmptyOne) {
  ScratchDir dir;
  WriteText(dir / "unfinished", "a");
  WriteText(dir / "finished", "a\n");
  EXPECT_EQ(AppendBlock(dir / "unfinished", "x\ny"), sys::Error());
  EXPECT_EQ(AppendBlock(dir / "finished", "x"), sys::Error());
  EXPECT_EQ(ReadText(dir / "unfinished"), "a\nx\ny\n");
  EXPECT_EQ(ReadText(dir / "finished"), "a\n\nx\n");

  const auto error = AppendBlock(dir / "missing", "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(error.message(), "open " + (dir / "missing") + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(WriteNewFile, MakesTheMissingDirectoriesAndNeverWritesWhatIsThere) {
  ScratchDir dir;
  const std::string file = dir / "fish/completions/deeper/app.fish";
  EXPECT_EQ(WriteNewFile(file, "one"), sys::Error());
  EXPECT_EQ(ReadText(file), "one\n");
  EXPECT_EQ(WriteNewFile(file, "two"), "open " + file + ": File exists");
  EXPECT_EQ(ReadText(file), "one\n");

  // A link at the name is not followed, not even to a place where nothing is yet.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.fish");
  EXPECT_EQ(WriteNewFile(dir / "link.fish", "x"), "open " + (dir / "link.fish") + ": File exists");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

  WriteText(dir / "plain", "");
  const auto error = WriteNewFile(dir / "plain/completions/app.fish", "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(error.message(), "mkdir " + (dir / "plain/completions") + ": Not a directory");
}

TEST(CopyContents, RewritesTheTargetInPlaceFromTheSourcesStart) {
  for (const size_t size : {size_t{300000}, size_t{3}}) {
    SCOPED_TRACE(size);
    ScratchDir dir;
    WriteText(dir / "from", std::string(size, 'q'));
    WriteText(dir / "to", std::string(100000, 'o'), 0600);
    struct stat before;
    ASSERT_EQ(::stat((dir / "to").c_str(), &before), 0);
    const sys::Fd from(::open((dir / "from").c_str(), O_RDONLY | O_CLOEXEC));
    const sys::Fd to(::open((dir / "to").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(from.valid() && to.valid());
    // Wherever the descriptors stand.
    ::lseek(from.get(), 0, SEEK_END);
    ::lseek(to.get(), 7, SEEK_SET);
    EXPECT_EQ(CopyContents(from.get(), dir / "from", to.get(), dir / "to"), sys::Error());
    EXPECT_TRUE(ReadText(dir / "to") == std::string(size, 'q'));
    struct stat after;
    ASSERT_EQ(::stat((dir / "to").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
  }
}

}  // namespace
}  // namespace completion::hooks
