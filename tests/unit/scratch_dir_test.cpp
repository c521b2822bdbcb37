/*
 * Creates ScratchDir folders, fills them and checks that they are gone afterwards, both at the
 * normal end of a scope and when a failed assertion leaves the function early.
 */
#include "scratch_dir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Global because the failing function cannot return the path, and the statement inside
// EXPECT_FATAL_FAILURE cannot use a test's local variables.
std::string left_behind;

// Makes a folder holding a file and a subfolder, then fails an assertion.
void FailWithAScratchDir() {
  ScratchDir dir;
  left_behind = dir.path();
  std::filesystem::create_directory(dir / "sub");
  // The subfolder has to exist first, as ofstream creates no folders.
  std::ofstream(dir / "sub/file") << "content";
  ASSERT_TRUE(false) << "an assertion that fails";
}

TEST(ScratchDir, IsAnEmptyFolderOfItsOwnRemovedWithItsContent) {
  std::string first_path;
  {
    ScratchDir first;
    // Both folders exist at once, so their names must differ.
    ScratchDir second;
    first_path = first.path();
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(std::filesystem::is_directory(first.path()));
    EXPECT_TRUE(first.Names().empty());
    std::ofstream(first / "a") << "x";
    std::filesystem::create_directory(first / "b");
    EXPECT_EQ(first.Names(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(first / "a", first.path() + "/a");
  }
  EXPECT_FALSE(std::filesystem::exists(first_path));
}

TEST(ScratchDir, IsRemovedWhenAnAssertionFails) {
  EXPECT_FATAL_FAILURE(FailWithAScratchDir(), "an assertion that fails");
  // An empty path does not exist either, so without this the last check could pass for nothing.
  ASSERT_FALSE(left_behind.empty());
  EXPECT_FALSE(std::filesystem::exists(left_behind));
}

}  // namespace
