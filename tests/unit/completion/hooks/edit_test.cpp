// A whole edit of a start-up file: what goes in, what comes out, and what it says of a backup.
#include "completion/hooks/edit.h"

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
#include "completion/hooks/lines.h"
#include "file_text.h"
#include "scratch_dir.h"

namespace completion::hooks {
namespace {

constexpr std::string_view kNeeded[] = {"first", "second"};
const std::string kLine = "complete -C /opt/tools/app app";
// Crosses the read block more than once, with a CRLF split over a block's end in one place.
const std::string kLong = std::string(65535, 'x') + std::string(200000, 'y');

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
  struct Case {
    std::string what;
    std::string busy;  // the file a running program was started from
    std::function<void(const ScratchDir&)> make;
  };
  const std::vector<Case> cases = {
      {"a symbolic link to it", "kept",
       [](const ScratchDir& dir) { std::filesystem::create_symlink("kept", dir / ".bashrc"); }},
      {"a second name of it", ".bashrc",
       [](const ScratchDir& dir) { ::link((dir / ".bashrc").c_str(), (dir / "second").c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = dir / ".bashrc";
    const BusyFile busy(dir / c.busy, "a\nhook\nb\n");
    const std::string content = ReadText(dir / c.busy);
    c.make(dir);
    WriteText(file + ".bck", "my own copy\n");
    const std::set<std::string> names = dir.Names();
    std::string notices;
    sys::Output out(&notices);
    EXPECT_EQ(StartUpFileEdit(file, out).Remove("hook"),
              "open " + file + ": " + std::strerror(ETXTBSY));
    EXPECT_TRUE(ReadText(file) == content);
    EXPECT_EQ(ReadText(file + ".bck"), "my own copy\n");
    EXPECT_EQ(notices, "Left " + file + ".bck alone: after a run cut short it may hold the only " +
                           "whole copy of " + file + "; compare the two and remove it\n");
    EXPECT_EQ(dir.Names(), names);
  }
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
    bool replaced;  // else refused by the rewrite in place
  };
  const std::vector<Case> cases = {
      {"a symbolic link to it", "link",
       [](const ScratchDir& dir) { std::filesystem::create_symlink("rc", dir / "link"); }, false},
      {"a second name of it", "rc",
       [](const ScratchDir& dir) { ::link((dir / "rc").c_str(), (dir / "second").c_str()); },
       false},
      {"the file alone, replaced whole", "rc", [](const ScratchDir&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string lines = "a\n" + kLine + "\nb\n";
    const BusyFile busy(dir / "rc", lines);
    const std::string content = ReadText(dir / "rc");
    c.make(dir);
    const std::set<std::string> names = dir.Names();

    const sys::Error error = RemoveLine(dir / c.edited, kLine);
    if (c.replaced) {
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

}  // namespace
}  // namespace completion::hooks
