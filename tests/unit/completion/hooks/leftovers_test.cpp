#include "completion/hooks/leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "file_text.h"
#include "scratch_dir.h"
#include "sys/output.h"

namespace completion::hooks {
namespace {

namespace fs = std::filesystem;

TEST(ClearLeftovers, RemovesOnlyTheNamesARunGivesAndSaysSo) {
  ScratchDir dir;
  const std::vector<std::string> removed = {".bashrc.app-backup-0123456789abcdef",
                                            ".bashrc.app-rewrite-ffffffffffffffff"};
  const std::vector<std::string> kept = {
      ".bashrc",                                   // the file itself
      ".bashrc.bck",                               // a backup is the operator's to see to
      ".bashrc.app-rewrite-",                      // no token
      ".bashrc.app-rewrite-2024",                  // a name of the operator's, or an old run's
      ".bashrc.app-rewrite-4294967295",            // digits only, of the wrong length
      ".bashrc.app-rewrite-0123456789abcde",       // one digit short
      ".bashrc.app-rewrite-0123456789abcdef0",     // one digit more
      ".bashrc.app-rewrite-0123456789ABCDEF",      // upper case
      ".bashrc.app-rewrite-0123456789abcdeg",      // not hexadecimal
      ".bashrc.app-backup-0123456789abcdef.orig",  // the operator's copy of one
      "..bashrc.bck-123456",                       // what older runs named a partial backup
      ".zshrc.app-rewrite-0123456789abcdef",       // another file's, left to that file's edit
      "x.bashrc.app-rewrite-0123456789abcdef",     // another name that merely ends alike
  };
  for (const auto& name : removed) WriteText(dir / name, "half a copy");
  for (const auto& name : kept) WriteText(dir / name, "the operator's");
  // Not a file: nothing a run made.
  fs::create_directory(dir / ".bashrc.app-rewrite-00000000000000aa");
  fs::create_symlink(".bashrc", dir / ".bashrc.app-backup-00000000000000bb");

  std::string notices;
  sys::Output out(&notices);
  ClearLeftovers(dir / ".bashrc", out);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({".bashrc.app-rewrite-00000000000000aa", ".bashrc.app-backup-00000000000000bb"});
  EXPECT_EQ(dir.Names(), expected);
  const std::string said_backup = "Removed " + dir / removed[0] + ", a partial backup of " +
                                  dir / ".bashrc" + " that a run cut short left behind\n";
  const std::string said_copy = "Removed " + dir / removed[1] + ", a new copy of " +
                                dir / ".bashrc" + " that a run cut short left behind\n";
  EXPECT_TRUE(notices == said_backup + said_copy || notices == said_copy + said_backup) << notices;
}

TEST(MakeLeftoverFile, NamesItAsTheCleanerKnowsIt) {
  ScratchDir dir;
  for (const Leftover kind : {Leftover::kReplacement, Leftover::kBackupCopy}) {
    std::string made;
    {
      sys::TempFile file;
      ASSERT_EQ(MakeLeftoverFile(dir / ".bashrc", kind, &file), sys::Error());
      made = file.path();
      EXPECT_TRUE(fs::exists(made));
    }
    EXPECT_FALSE(fs::exists(made)) << "removed with the object";
    WriteText(made, "as a killed run leaves it");
    std::string notices;
    sys::Output out(&notices);
    ClearLeftovers(dir / ".bashrc", out);
    EXPECT_FALSE(fs::exists(made)) << made;
    EXPECT_NE(notices.find(made), std::string::npos) << notices;
  }
}

}  // namespace
}  // namespace completion::hooks
