#include "completion/hooks/new_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "scratch_dir.h"

namespace completion::hooks {
namespace {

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

}  // namespace
}  // namespace completion::hooks
