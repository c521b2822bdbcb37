#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "file_text.h"

namespace {

// Makes a folder holding a file and a subfolder, then fails an assertion. Disabled: it fails on
// purpose, and runs only as the child of the test below.
TEST(ScratchDirOfAFailingTest, DISABLED_FailsWithAFolder) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "sub");
  WriteText(dir / "sub/file", "content");
  ASSERT_TRUE(false) << "an assertion that fails";
}

TEST(ScratchDir, IsAnEmptyFolderOfItsOwnRemovedWithItsContent) {
  std::string first_path;
  {
    ScratchDir first;
    ScratchDir second;
    first_path = first.path();
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(std::filesystem::is_directory(first.path()));
    EXPECT_TRUE(first.Names().empty());
    WriteText(first / "a", "x");
    std::filesystem::create_directory(first / "b");
    EXPECT_EQ(first.Names(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(first / "a", first.path() + "/a");
  }
  EXPECT_FALSE(std::filesystem::exists(first_path));
}

TEST(ScratchDir, IsKeptAndNamedWhenTheTestFails) {
  const std::string command =
      "/proc/" + std::to_string(::getpid()) +
      "/exe --gtest_also_run_disabled_tests"
      " --gtest_filter=ScratchDirOfAFailingTest.DISABLED_FailsWithAFolder 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  while (const size_t got = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, got);
  EXPECT_NE(::pclose(child), 0) << "the child test fails";

  const std::string kKept = "kept test directory ";
  const size_t at = output.find(kKept);
  ASSERT_NE(at, std::string::npos) << output;
  const size_t from = at + kKept.size();
  const std::string kept = output.substr(from, output.find('\n', from) - from);
  EXPECT_EQ(ReadText(kept + "/sub/file"), "content") << "in " << kept;
  std::filesystem::remove_all(kept);
}

}  // namespace
