/*
 * Tables of literal paths pin down three rules: cleaning folds away empty, dot and parent
 * elements, joining returns a cleaned result, and splitting cuts at the last slash without
 * cleaning either half.
 */
#include "text/path.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(CleanPath, LeavesNoDoubledTrailingOrDotElements) {
  struct Case {
    std::string path;
    std::string clean;
  } cases[] = {
      {"/home/op/", "/home/op"},
      {"/home//op/./.bashrc", "/home/op/.bashrc"},
      {"/home/op/../x", "/home/x"},
      {"/..", "/"},
      {"/", "/"},
      {"", "."},
      {"home/op", "home/op"},
      {"../a/../../b", "../../b"},
      {"./", "."},
      {"/a/b/c/../../..", "/"},
  };
  // In "../a/../../b" the second ".." cancels "a", but the third has nothing left to cancel and
  // stays, giving "../../b". Above the root there is nowhere to go, so "/.." becomes "/".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CleanPath(c.path), c.clean);
  }
  EXPECT_EQ(JoinPath("/home/op/", ".config"), "/home/op/.config");
  EXPECT_EQ(JoinPath("/xdg//", "fish"), "/xdg/fish");
}

TEST(SplitPath, GivesTheFolderAndTheLastElementAsWritten) {
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  } cases[] = {
      {"/home/op/.bashrc", "/home/op", ".bashrc"},
      {"/.bashrc", "/", ".bashrc"},
      {".bashrc", ".", ".bashrc"},
      {"", ".", ""},
      {"/", "/", ""},
      {"/home/op/", "/home/op", ""},
      {"a/b", "a", "b"},
      {"/home//op", "/home/", "op"},
      {"./x", ".", "x"},
      {"/a b/c\nd", "/a b", "c\nd"},
  };
  // Only the last slash is removed, so "/home//op" leaves "/home/" as the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [folder, name] = SplitPath(c.path);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
}  // namespace text
