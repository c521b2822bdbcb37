#include "completion/hooks/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "file_text.h"
#include "scratch_dir.h"

namespace completion::hooks {
namespace {

namespace fs = std::filesystem;

TEST(Replacement, ComesBesideTheFileWithItsModeAndReplacesItOnCommit) {
  ScratchDir dir;
  WriteText(dir / "rc", "old\n");
  ::chmod((dir / "rc").c_str(), 0604);
  const int current = ::open((dir / "rc").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(current, 0);
  {
    Replacement replacement;
    bool possible = false;
    ASSERT_EQ(replacement.Begin(dir / "rc", current, &possible), sys::Error());
    ASSERT_TRUE(possible);
    const std::string made = replacement.path();
    EXPECT_TRUE(made.starts_with(dir / "rc.app-rewrite-")) << made;
    struct stat info;
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    ASSERT_EQ(::write(replacement.fd(), "new\n", 4), 4);
    bool renamed = false;
    EXPECT_EQ(replacement.Commit(&renamed), sys::Error());
    EXPECT_TRUE(renamed);
  }
  ::close(current);
  EXPECT_EQ(ReadText(dir / "rc"), "new\n");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"rc"});

  SCOPED_TRACE("abandoned before the commit: nothing stays");
  const int again = ::open((dir / "rc").c_str(), O_RDONLY | O_CLOEXEC);
  {
    Replacement replacement;
    bool possible = false;
    ASSERT_EQ(replacement.Begin(dir / "rc", again, &possible), sys::Error());
    EXPECT_TRUE(possible);
  }
  ::close(again);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"rc"});
}

}  // namespace
}  // namespace completion::hooks
