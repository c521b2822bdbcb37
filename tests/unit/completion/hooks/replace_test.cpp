/*
 * Checks the swap of a file for a rewritten copy made beside it, and the sweep of copies that
 * earlier runs left behind. A replacement is begun from an open descriptor of the current file,
 * written through its own descriptor and then committed; one that goes out of scope without the
 * commit removes its copy. The directory listings show that no extra name stays.
 */
#include "completion/hooks/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace completion::hooks {
namespace {

namespace fs = std::filesystem;

TEST(ClearLeftovers, RemovesOnlyTheFileReplacementsOwnNames) {
  ScratchDir dir;
  // A suffix of digits marks a leftover, whether it has one digit or ten.
  const std::vector<std::string> removed = {".bashrc.app-rewrite-1",
                                            ".bashrc.app-rewrite-4294967295"};
  const std::vector<std::string> kept = {
      ".bashrc",                     // the file itself
      ".bashrc.bck",                 // a backup is the operator's to see to
      ".bashrc.app-rewrite-",        // no digits
      ".bashrc.app-rewrite-12x",     // more than digits
      ".bashrc.app-rewrite-1.orig",  // the operator's copy of one
      ".zshrc.app-rewrite-7",        // another file's, left to that file's edit
      "x.bashrc.app-rewrite-7",      // another name that merely ends alike
  };
  for (const auto& name : removed) std::ofstream(dir / name) << "half a copy";
  for (const auto& name : kept) std::ofstream(dir / name) << "the operator's";
  // Not a file: nothing a run made.
  fs::create_directory(dir / ".bashrc.app-rewrite-22");
  // The link leads to a regular file, so a type check that followed links would take it for a
  // leftover and remove it.
  fs::create_symlink(".bashrc", dir / ".bashrc.app-rewrite-33");

  ClearLeftovers(dir / ".bashrc");
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({".bashrc.app-rewrite-22", ".bashrc.app-rewrite-33"});
  EXPECT_EQ(dir.Names(), expected);
}

TEST(Replacement, ComesBesideTheFileWithItsModeAndReplacesItOnCommit) {
  ScratchDir dir;
  std::ofstream(dir / "rc") << "old\n";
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
    // The mask drops the file type bits. Mode 0604 is unlikely to come from creation defaults, so
    // a match means it was taken from the old file.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    ASSERT_EQ(::write(replacement.fd(), "new\n", 4), 4);
    EXPECT_EQ(replacement.Commit(), sys::Error());
  }
  ::close(current);
  std::ifstream in(dir / "rc");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "new");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"rc"});

  SCOPED_TRACE("abandoned before the commit: nothing stays");
  const int again = ::open((dir / "rc").c_str(), O_RDONLY | O_CLOEXEC);
  {
    // The inner scope matters: the destructor has to run before the names are listed.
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
