// A whole edit of a start-up file: what goes in, what comes out, and what it says of a backup.
#include "completion/hooks/edit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "completion/hooks/busy_file.h"
#include "file_text.h"
#include "scratch_dir.h"

namespace completion::hooks {
namespace {

constexpr std::string_view kNeeded[] = {"first", "second"};

TEST(StartUpFileEdit, AddPutsEachNeededLineTheFileLacksBeforeTheLineInOneBlock) {
  struct Case {
    std::string before, after;
    std::string error;
  } cases[] = {
      {"# mine\n", "# mine\n\nfirst\nsecond\nhook\n", ""},
      {"second\n", "second\n\nfirst\nhook\n", ""},
      {"first\r\nsecond", "first\r\nsecond\nhook\n", ""},
      {"hook\n", "hook\n", "already installed in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ScratchDir dir;
    WriteText(dir / ".zshrc", c.before);
    std::string notices;
    sys::Output out(&notices);
    const sys::Error error = StartUpFileEdit(dir / ".zshrc", out).Add("hook", kNeeded);
    EXPECT_EQ(error, c.error.empty() ? sys::Error() : sys::Error(c.error + (dir / ".zshrc")));
    EXPECT_EQ(ReadText(dir / ".zshrc"), c.after);
    EXPECT_EQ(notices, "");
  }
}

TEST(StartUpFileEdit, WithoutAFileNothingIsLockedAndTheStepsReportAsEver) {
  ScratchDir dir;
  std::string notices;
  sys::Output out(&notices);
  EXPECT_EQ(StartUpFileEdit(dir / ".bashrc", out).Add("hook"),
            "open " + (dir / ".bashrc") + ": No such file or directory");
  EXPECT_EQ(StartUpFileEdit(dir / ".bashrc", out).Remove("hook"),
            "does not installed in " + (dir / ".bashrc"));
  std::filesystem::create_symlink("/dev/null", dir / ".profile");
  EXPECT_EQ(StartUpFileEdit(dir / ".profile", out).Add("hook"),
            "open " + (dir / ".profile") + ": not a regular file");
  EXPECT_EQ(notices, "");
  EXPECT_EQ(dir.Names(), std::set<std::string>{".profile"});
}

TEST(StartUpFileEdit, ABackupItDoesNotWriteIsLeftAloneAndSaidToBeThere) {
  const std::string kMine = "my own copy\n";
  struct Case {
    std::string what;
    bool linked;  // .bashrc a link, so that the removal rewrites in place and needs the backup
    bool add;
    std::string before, after;
    bool noted;
    std::string error;
  } cases[] = {
      {"add", false, true, "a\n", "a\n\nhook\n", true, ""},
      {"add over the hook", false, true, "hook\n", "hook\n", true, "already installed in "},
      {"replaced whole", false, false, "a\nhook\nb\n", "a\nb\n", true, ""},
      {"nothing to remove", false, false, "a\n", "a\n", true, "does not installed in "},
      {"rewrite in place", true, false, "a\nhook\nb\n", "a\nhook\nb\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = dir / ".bashrc";
    WriteText(c.linked ? dir / "kept" : file, c.before);
    if (c.linked) std::filesystem::create_symlink("kept", file);
    WriteText(file + ".bck", kMine);
    std::string notices;
    sys::Output out(&notices);
    StartUpFileEdit edit(file, out);
    const sys::Error error = c.add ? edit.Add("hook") : edit.Remove("hook");
    if (c.linked) {
      EXPECT_EQ(error, file + ".bck already exists: compare it with " + file +
                           ", keep what you need, remove it, and run again");
    } else {
      EXPECT_EQ(error, c.error.empty() ? sys::Error() : sys::Error(c.error + file));
    }
    EXPECT_EQ(ReadText(file), c.after);
    EXPECT_EQ(ReadText(file + ".bck"), kMine);
    EXPECT_EQ(notices, c.noted ? "Left " + file + ".bck alone: after a run cut short it may hold " +
                                     "the only whole copy of " + file + "; compare the two and " +
                                     "remove it\n"
                               : "");
  }
}

// A rewrite in place refused at once, since the file cannot be written, has not looked at the
// backup's name: what stands there is said, as by every edit that leaves it alone.
TEST(StartUpFileEdit, ARewriteRefusedBeforeItsBackupSaysTheBackupIsThere) {
  ScratchDir dir;
  const std::string file = dir / ".bashrc";
  const BusyFile busy(dir / "kept", "a\nhook\nb\n");
  const std::string content = ReadText(dir / "kept");
  std::filesystem::create_symlink("kept", file);
  WriteText(file + ".bck", "my own copy\n");
  std::string notices;
  sys::Output out(&notices);
  EXPECT_EQ(StartUpFileEdit(file, out).Remove("hook"),
            "open " + file + ": " + std::strerror(ETXTBSY));
  EXPECT_TRUE(ReadText(file) == content);
  EXPECT_EQ(ReadText(file + ".bck"), "my own copy\n");
  EXPECT_EQ(notices, "Left " + file + ".bck alone: after a run cut short it may hold the only " +
                         "whole copy of " + file + "; compare the two and remove it\n");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{".bashrc", ".bashrc.bck", "kept"}));
}

}  // namespace
}  // namespace completion::hooks
