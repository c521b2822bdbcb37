#include "completion/hooks/in_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "scratch_dir.h"
#include "sys/fd.h"

namespace completion::hooks {
namespace {

namespace fs = std::filesystem;

const std::string kContent = "# rc\r\n" + std::string(300000, 'x') + "\nlast";

TEST(MakeBackup, WholeCopyWithTheFilesModeWhateverTheMask) {
  for (const mode_t mode : {0600u, 0464u, 0444u, 0755u}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    WriteText(dir / "rc", kContent, mode);
    const mode_t mask = ::umask(077);
    sys::Fd in(::open((dir / "rc").c_str(), O_RDONLY | O_CLOEXEC));
    const auto error = MakeBackup(in.get(), dir / "rc", dir / "rc.bck");
    ::umask(mask);
    EXPECT_EQ(error, sys::Error());
    EXPECT_EQ(ReadText(dir / "rc.bck"), kContent);
    struct stat info;
    ASSERT_EQ(::lstat((dir / "rc.bck").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"rc", "rc.bck"}));
  }
}

TEST(MakeBackup, AnythingAtTheNameIsLeftAsItIs) {
  struct Case {
    std::string what;
    std::function<void(const ScratchDir&)> make;
  };
  const std::vector<Case> cases = {
      {"a file", [](const ScratchDir& dir) { WriteText(dir / "rc.bck", "mine\n", 0600); }},
      {"a hard link to the file",
       [](const ScratchDir& dir) { ::link((dir / "rc").c_str(), (dir / "rc.bck").c_str()); }},
      {"a symbolic link to the file",
       [](const ScratchDir& dir) { fs::create_symlink("rc", dir / "rc.bck"); }},
      {"a dangling symbolic link",
       [](const ScratchDir& dir) { fs::create_symlink("elsewhere", dir / "rc.bck"); }},
      {"a directory", [](const ScratchDir& dir) { fs::create_directory(dir / "rc.bck"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteText(dir / "rc", kContent, 0644);
    c.make(dir);
    struct stat before;
    ASSERT_EQ(::lstat((dir / "rc.bck").c_str(), &before), 0);
    const std::set<std::string> names = dir.Names();

    sys::Fd in(::open((dir / "rc").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(MakeBackup(in.get(), dir / "rc", dir / "rc.bck"),
              dir / "rc.bck" + " already exists: compare it with " + dir / "rc" +
                  ", keep what you need, remove it, and run again");
    struct stat after;
    ASSERT_EQ(::lstat((dir / "rc.bck").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ReadText(dir / "rc"), kContent);
    EXPECT_EQ(dir.Names(), names);
  }
}

TEST(MakeBackup, CopyThatFailsLeavesNoName) {
  ScratchDir dir;
  WriteText(dir / "rc", kContent, 0644);
  // A descriptor that cannot be read makes the copy fail after the unnamed file was made.
  sys::Fd in(::open((dir / "rc").c_str(), O_WRONLY | O_CLOEXEC));
  EXPECT_EQ(MakeBackup(in.get(), dir / "rc", dir / "rc.bck"),
            "read " + dir / "rc" + ": Bad file descriptor");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"rc"});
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
