// Taking the hook line out of a start-up file while one step of the rewrite fails. A plain file
// is replaced whole: when writing its new copy beside it fails, the file is as it was and no copy
// stays. A file behind a symbolic link is rewritten in place: it is opened for writing first, so
// that one that cannot be written is refused before anything is made beside it, then come the
// backup copy, the temporary copy in /tmp, the copy back over the file through that descriptor,
// the deletion of the backup. Whatever step fails there, the
// operator keeps the file as it was or rewritten as it should be (or, where the copy back breaks
// off half-way, a beginning of the rewrite next to a faithful backup), any backup left beside it
// is faithful, whatever stood at the backup's name before is left as it was, and no copy of the
// file stays behind in /tmp. Installing under a file size limit leaves every file as it was.
//
// The failures are real ones. A file size limit makes writes past a given offset fail with
// EFBIG. That only reaches the backup copy: the backup receives the whole file, while the
// temporary copy and the copy back receive the file without the hook line, which is always
// shorter, so any limit the backup gets past lets the later writes through too. The later steps
// fail on file systems of their own, mounted in a private mount namespace: a full or read-only
// /tmp, a start-up file on a read-only file system, and one that lies on a small full file
// system, which is only noticed when the copy back writes the bytes a sparse file never had to
// store.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "expected.h"
#include "file_tree.h"
#include "harness.h"
#include "hooks_fixture.h"
#include "stranger.h"
#include "uids.h"

namespace {

using e2e::Entry;
using e2e::EntryOf;
using e2e::Fill;
using e2e::Inode;
using e2e::Tree;
using e2e::TreeOf;
using e2e::Visible;

namespace fs = std::filesystem;
using e2e::kNeedsRoot;
using e2e::kUninstall;
using e2e::RunResult;
using e2e::StrangerHome;
using e2e::TestUid;
using e2e::UidBand;

std::string Reason(int error) { return std::strerror(error); }

// Runs the rest of its arguments with SIGXFSZ ignored, so that a write past the limit fails with
// EFBIG instead of killing the program; an ignored signal stays ignored across exec.
std::vector<std::string> WithFileSizeLimit(long limit) {
  return {"/bin/bash", "-c",
          "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " -- \"$@\"", "_"};
}

// Runs its arguments (a run as the stranger) in a private mount namespace, as root, after
// setting up the file system that $FAULT names:
//   read-only-tmp, full-tmp   /tmp a file system of its own, read-only or of 16 KiB; the home,
//                             which may lie under /tmp, is mounted back in its place
//   full-file-system          $SMALL a 16 KiB file system holding a sparse copy of $STAGED as
//   read-only-file-system     "file", owned by $SU with mode $MODE; read-only in the second case
// Afterwards it writes the stranger's files "complete-*" in the /tmp it saw to $REPORT, and for
// the last two the bytes of $SMALL/file to $AFTER and its mode and inode, before and after the
// run, to $AFTER.stat.
const std::string kNamespaceScript = R"(set -e
exec 4>"$REPORT"
case "$FAULT" in
  read-only-tmp|full-tmp)
    exec 3<"$HOME"
    mount -t tmpfs -o size=16k,mode=1777 tmpfs /tmp
    case "$HOME" in
      /tmp/*) mkdir -p "$HOME"; mount --no-canonicalize --bind /proc/self/fd/3 "$HOME" ;;
    esac
    exec 3<&-
    if [ "$FAULT" = read-only-tmp ]; then mount -o remount,ro /tmp; fi
    ;;
  full-file-system|read-only-file-system)
    mount -t tmpfs -o "size=16k,mode=0755,uid=$SU,gid=$SU" tmpfs "$SMALL"
    cp --sparse=always "$STAGED" "$SMALL/file"
    chown "$SU:$SU" "$SMALL/file"
    chmod "$MODE" "$SMALL/file"
    stat -c '%a %i' "$SMALL/file" > "$AFTER.stat"
    if [ "$FAULT" = read-only-file-system ]; then mount -o remount,ro "$SMALL"; fi
    ;;
  *) echo "unknown fault $FAULT" >&2; exit 99 ;;
esac
set +e
"$@"
status=$?
# Not find: other tests remove their folders in /tmp meanwhile, and find reports each one gone.
for f in /tmp/complete-*; do
  owner=$(stat -c %u -- "$f" 2>/dev/null); [ "$owner" = "$SU" ] && echo "$f"
done >&4
if [ -n "$SMALL" ]; then
  cat "$SMALL/file" > "$AFTER"
  stat -c '%a %i' "$SMALL/file" >> "$AFTER.stat"
fi
exit "$status"
)";

bool NamespacesAvailable() {
  e2e::TempDir dir;
  e2e::RunOptions options;
  options.argv = {
      "/usr/bin/unshare", "-m", "/bin/bash", "-c", "mount -t tmpfs -o size=4k tmpfs \"$1\"", "_",
      dir.path().string()};
  options.timeout_seconds = 20;
  return e2e::Run(options).status == 0;
}

enum class Fault {
  kNone,                // only what the case's own preparation did to the home
  kFileSizeLimit,       // writes past `limit` bytes fail
  kReadOnlyTmp,         // /tmp a read-only file system
  kFullTmp,             // /tmp a file system of 16 KiB
  kFullFileSystem,      // the start-up file a link to a sparse file on a 16 KiB file system
  kReadOnlyFileSystem,  // the start-up file a link to a file on a read-only file system
};

bool InNamespace(Fault fault) {
  return fault == Fault::kReadOnlyTmp || fault == Fault::kFullTmp ||
         fault == Fault::kFullFileSystem || fault == Fault::kReadOnlyFileSystem;
}

bool OnSmallFileSystem(Fault fault) {
  return fault == Fault::kFullFileSystem || fault == Fault::kReadOnlyFileSystem;
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kReadOnlyTmp:
      return "read-only-tmp";
    case Fault::kFullTmp:
      return "full-tmp";
    case Fault::kFullFileSystem:
      return "full-file-system";
    case Fault::kReadOnlyFileSystem:
      return "read-only-file-system";
    default:
      return "";
  }
}

// What the start-up file holds after the failed run.
enum class File {
  kUnchanged,
  kRewritten,
  // The copy back failed half-way, after the file had been emptied for it: it holds a beginning
  // of the rewritten content, and the faithful backup beside it is what is left of the old one.
  kBrokenOff,
};

// What the run leaves at "<file>.bck".
enum class Backup {
  kNone,            // nothing
  kNoneOrFaithful,  // nothing, or the old content with the file's mode
  kFaithful,        // the old content with the file's mode
  kUntouched,       // whatever was in the way, as it was
};

struct Case {
  std::string what;
  unsigned mode;       // of the start-up file
  std::string before;  // "{B}" the hook line, "{LINES}" 100 KiB of lines, "{HOLE}" 1 MiB of NULs
  std::string after;   // what taking the hook line out makes of it
  Fault fault;
  long limit;  // for Fault::kFileSizeLimit
  std::function<void(const StrangerHome&)> prepare;
  // "{H}" the home, "{T}" the temporary copy "/tmp/complete-<digits>", "{R}" the new copy
  // beside the file "{H}/.bashrc.app-rewrite-<16 hexadecimal digits>"
  std::string message;
  File file;
  Backup backup;
  // .bashrc a symbolic link to dotfiles/bashrc, which a rename would turn into a file: the file
  // is rewritten in place
  bool linked = false;
};

// Distinct lines, so that a piece lost, doubled or moved shows.
std::string ManyLines() {
  std::string text;
  for (int i = 0; text.size() < 100 * 1024; ++i) {
    text += "export LINE_" + std::to_string(i) + "=\"value of line " + std::to_string(i) + "\"\n";
  }
  return text;
}

// Standard output of a failed removal: the one error in the list, then a newline. "{T}" or "{R}"
// in `message` stands for the path of a temporary copy, in /tmp or beside the file in `home`.
::testing::AssertionResult IsOneError(const std::string& out, const std::string& message,
                                      const std::string& home) {
  const std::string head = "1 error occurred:\n\t* ";
  const std::string tail = "\n\n\n";
  size_t hole = message.find("{T}");
  std::string prefix = "/tmp/complete-";
  if (hole == std::string::npos) {
    hole = message.find("{R}");
    prefix = home + "/.bashrc.app-rewrite-";
  }
  if (hole == std::string::npos) {
    if (out == head + message + tail) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected \"" << head + message + tail << "\"";
  }
  const std::string before = head + message.substr(0, hole) + prefix;
  const std::string after = message.substr(hole + 3) + tail;
  if (out.size() > before.size() + after.size() && out.starts_with(before) &&
      out.ends_with(after)) {
    const std::string digits = out.substr(before.size(), out.size() - before.size() - after.size());
    // The copy in /tmp ends in decimal digits, the one beside the file in a token of 16
    // lower-case hexadecimal digits.
    const bool beside = prefix != "/tmp/complete-";
    if (beside ? digits.size() == 16 &&
                     digits.find_first_not_of("0123456789abcdef") == std::string::npos
               : digits.find_first_not_of("0123456789") == std::string::npos) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "expected \"" << before << "<digits>" << after << "\"";
}

void RunCase(const Case& c, uid_t uid) {
  StrangerHome home(uid);
  const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
  // A path of plain characters goes into the hook line as it is.
  ASSERT_EQ(app.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                  "_@%+=:,./-"),
            std::string::npos);
  const std::string h = home.home().string();
  const std::map<std::string, std::string> values = {{"{B}", "complete -C " + app + " app"},
                                                     {"{LINES}", ManyLines()},
                                                     {"{HOLE}", std::string(1 << 20, '\0')}};
  const std::string before = Fill(c.before, values);
  const std::string rewritten = Fill(c.after, values);
  const fs::path work = home.home().parent_path();
  const fs::path small = work / "small";
  const fs::path after_copy = work / "after";
  const fs::path report = work / "temp-copies";
  if (OnSmallFileSystem(c.fault)) {
    // The start-up file itself is set up in the namespace, from this staged copy.
    e2e::WriteFile(work / "staged", before, 0644);
    fs::create_directory(small);
    fs::create_symlink(small / "file", home / ".bashrc");
    ASSERT_EQ(::lchown((home / ".bashrc").c_str(), uid, uid), 0);
  } else if (c.linked) {
    home.Write("dotfiles/bashrc", before, static_cast<int>(c.mode));
    fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
    ASSERT_EQ(::lchown((home / ".bashrc").c_str(), uid, uid), 0);
  } else {
    home.Write(".bashrc", before, static_cast<int>(c.mode));
  }
  const fs::path content_at = c.linked ? home / "dotfiles/bashrc" : home / ".bashrc";
  const ino_t inode = Inode(content_at);
  if (c.prepare) c.prepare(home);
  const Tree tree_before = TreeOf(home.home(), home / "bin");

  std::vector<std::string> argv;
  if (c.fault == Fault::kFileSizeLimit) argv = WithFileSizeLimit(c.limit);
  argv.push_back(app);
  argv.push_back(kUninstall);
  e2e::RunOptions options = home.Options(argv);
  options.timeout_seconds = 30;
  if (InNamespace(c.fault)) {
    std::vector<std::string> wrapped = {"/usr/bin/unshare", "-m", "/bin/bash", "-c",
                                        kNamespaceScript,   "_"};
    wrapped.insert(wrapped.end(), options.argv.begin(), options.argv.end());
    options.argv = wrapped;
    options.set_env["FAULT"] = FaultName(c.fault);
    options.set_env["SU"] = std::to_string(uid);
    options.set_env["REPORT"] = report.string();
    if (OnSmallFileSystem(c.fault)) {
      std::ostringstream mode;
      mode << std::oct << c.mode;
      options.set_env["SMALL"] = small.string();
      options.set_env["STAGED"] = (work / "staged").string();
      options.set_env["AFTER"] = after_copy.string();
      options.set_env["MODE"] = mode.str();
    }
  }
  const RunResult result = e2e::Run(options);
  ::chmod(home.home().c_str(), 0755);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(IsOneError(result.out, Fill(c.message, {{"{H}", h}}), h)) << result.out;

  // The start-up file.
  std::string now;
  if (OnSmallFileSystem(c.fault)) {
    now = e2e::ReadFile(after_copy);
    // Mode and inode before and after the run: the file was rewritten in place, if at all.
    std::istringstream stat(e2e::ReadFile(after_copy.string() + ".stat"));
    std::string mode_before, inode_before, mode_after, inode_after;
    stat >> mode_before >> inode_before >> mode_after >> inode_after;
    std::ostringstream mode;
    mode << std::oct << c.mode;
    EXPECT_EQ(mode_before, mode.str());
    EXPECT_EQ(mode_after, mode.str());
    EXPECT_EQ(inode_after, inode_before);
  } else {
    now = e2e::ReadFile(content_at);
    EXPECT_EQ(Inode(content_at), inode);
  }
  switch (c.file) {
    case File::kUnchanged:
      EXPECT_TRUE(now == before) << "now " << Visible(now) << ", before " << Visible(before);
      break;
    case File::kRewritten:
      EXPECT_TRUE(now == rewritten)
          << "now " << Visible(now) << ", expected " << Visible(rewritten);
      break;
    case File::kBrokenOff:
      // The whole of the old content is in the backup, which is checked below.
      EXPECT_TRUE(now == before || rewritten.starts_with(now))
          << "now " << Visible(now) << ", rewritten " << Visible(rewritten);
      break;
  }

  // The home: nothing changed but the start-up file and its backup.
  Tree expected = tree_before;
  if (!OnSmallFileSystem(c.fault) && c.file == File::kRewritten) {
    expected[c.linked ? "dotfiles/bashrc" : ".bashrc"].content = rewritten;
  }
  const Entry faithful = {"file", c.mode, uid, before};
  const Tree tree_after = TreeOf(home.home(), home / "bin");
  switch (c.backup) {
    case Backup::kNone:
      expected.erase(".bashrc.bck");
      break;
    case Backup::kNoneOrFaithful:
      // A backup cut short never gets its name.
      if (tree_after.count(".bashrc.bck") != 0) {
        expected[".bashrc.bck"] = faithful;
      } else {
        expected.erase(".bashrc.bck");
      }
      break;
    case Backup::kFaithful:
      expected[".bashrc.bck"] = faithful;
      break;
    case Backup::kUntouched:
      break;
  }
  EXPECT_EQ(tree_after, expected);

  EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  if (InNamespace(c.fault)) {
    EXPECT_EQ(e2e::ReadFile(report), "") << "left in the /tmp the app saw";
  }
}

TEST(HooksFaults, SizeLimitMakesWritesFailInsteadOfEndingTheProgram) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksFaults, 0));
  // Through an exec, as the app is reached: the signal stays ignored and the limit holds.
  std::vector<std::string> argv = WithFileSizeLimit(1000);
  argv.insert(argv.end(),
              {"/bin/bash", "-c",
               "grep '^SigIgn:' /proc/self/status; head -c 3000 /dev/zero > out; echo \"$?\";"
               " wc -c < out"});
  const RunResult result = e2e::Run(home.Options(argv));
  EXPECT_EQ(result.status, 0);
  std::istringstream lines(result.out);
  std::string ignored, head_status, written;
  std::getline(lines, ignored);
  std::getline(lines, head_status);
  std::getline(lines, written);
  ASSERT_TRUE(ignored.starts_with("SigIgn:\t")) << result.out;
  const unsigned long long mask = std::stoull(ignored.substr(8), nullptr, 16);
  EXPECT_NE(mask & (1ull << (SIGXFSZ - 1)), 0u) << ignored;
  EXPECT_EQ(head_status, "1");
  EXPECT_EQ(written, "1000");
  EXPECT_NE(result.err.find(Reason(EFBIG)), std::string::npos) << result.err;
}

TEST(HooksFaults, FailedStepInTheHomeLeavesTheFileOrAFaithfulBackup) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  auto read_only_home = [](const StrangerHome& home) {
    ASSERT_EQ(::chmod(home.home().c_str(), 0555), 0);
  };
  const std::string kExists =
      "{H}/.bashrc.bck already exists: compare it with {H}/.bashrc, keep what you need, remove it, "
      "and run again";
  const std::vector<Case> cases = {
      // A plain file: its new copy beside it.
      {"new copy refused its first byte", 0600, "# head\n{B}\n# tail\n", "", Fault::kFileSizeLimit,
       0, nullptr, "write {R}: " + Reason(EFBIG), File::kUnchanged, Backup::kNone},
      {"new copy refused past its second block", 0644, "{LINES}{B}\r\n{LINES}", "",
       Fault::kFileSizeLimit, 150000, nullptr, "write {R}: " + Reason(EFBIG), File::kUnchanged,
       Backup::kNone},
      // Behind a link, step 1: the backup copy.
      {"backup refused its first byte", 0600, "# head\n{B}\n# tail\n", "", Fault::kFileSizeLimit, 0,
       nullptr, "write {H}/.bashrc.bck: " + Reason(EFBIG), File::kUnchanged,
       Backup::kNoneOrFaithful, true},
      {"backup refused past its second block", 0644, "{LINES}{B}\r\n{LINES}", "",
       Fault::kFileSizeLimit, 150000, nullptr, "write {H}/.bashrc.bck: " + Reason(EFBIG),
       File::kUnchanged, Backup::kNoneOrFaithful, true},
      // Something already at the backup's name where the rewrite in place would write it (behind
      // a link, or in a home this user may not write): it may be the only whole copy the operator
      // has, so nothing is made, followed or replaced. Step 5, deleting the backup, is out of
      // reach now: a home that takes no deletion takes no new backup either, and an earlier one
      // that used to be rewritten in place stops the run here.
      {"backup refused in an earlier backup's place", 0640, "{LINES}{B}\n", "",
       Fault::kFileSizeLimit, 4096,
       [](const StrangerHome& home) { home.Write(".bashrc.bck", "from an earlier run\n", 0640); },
       kExists, File::kUnchanged, Backup::kUntouched, true},
      {"an empty directory in the backup's place", 0644, "# head\n{B}\n", "", Fault::kNone, 0,
       [](const StrangerHome& home) { home.MakeDir(".bashrc.bck"); }, kExists, File::kUnchanged,
       Backup::kUntouched, true},
      {"a directory with a file in the backup's place", 0644, "# head\n{B}\n", "", Fault::kNone, 0,
       [](const StrangerHome& home) { home.Write(".bashrc.bck/kept", "kept\n"); }, kExists,
       File::kUnchanged, Backup::kUntouched, true},
      {"a link to a directory in the backup's place", 0644, "# head\n{B}\n", "", Fault::kNone, 0,
       [](const StrangerHome& home) {
         home.MakeDir("elsewhere");
         fs::create_symlink("elsewhere", home / ".bashrc.bck");
         ASSERT_EQ(::lchown((home / ".bashrc.bck").c_str(), home.uid(), home.uid()), 0);
       },
       kExists, File::kUnchanged, Backup::kUntouched, true},
      {"home read-only, earlier backup more open than the file", 0640, "a\r\n{B}\nb", "",
       Fault::kNone, 0,
       [&](const StrangerHome& home) {
         home.Write(".bashrc.bck", "from an earlier run\n", 0666);
         read_only_home(home);
       },
       kExists, File::kUnchanged, Backup::kUntouched},
      {"home read-only, earlier backup longer than the file", 0644, "{B}\n# tail\n", "",
       Fault::kNone, 0,
       [&](const StrangerHome& home) {
         home.Write(".bashrc.bck", std::string(5000, 'x') + "\n", 0644);
         read_only_home(home);
       },
       kExists, File::kUnchanged, Backup::kUntouched},
      {"home read-only, earlier backup more private than the file", 0644, "# head\n{B}\n", "",
       Fault::kNone, 0,
       [&](const StrangerHome& home) {
         home.Write(".bashrc.bck", "from an earlier run\n", 0600);
         read_only_home(home);
       },
       kExists, File::kUnchanged, Backup::kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunCase(c, TestUid(UidBand::kHooksFaults, 1));
  }
}

TEST(HooksFaults, FailedStepOnAnotherFileSystemLeavesAFaithfulBackup) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  if (!NamespacesAvailable()) GTEST_SKIP() << "needs unshare -m and tmpfs mounts";
  const std::vector<Case> cases = {
      // Step 2, creating the temporary copy.
      {"/tmp read-only", 0640, "# head\n{B}\n# tail", "", Fault::kReadOnlyTmp, 0, nullptr,
       "open {T}: " + Reason(EROFS), File::kUnchanged, Backup::kFaithful, true},
      // Step 3, writing it.
      {"/tmp full", 0600, "{LINES}{B}\n{LINES}", "", Fault::kFullTmp, 0, nullptr,
       "write {T}: " + Reason(ENOSPC), File::kUnchanged, Backup::kFaithful, true},
      // Before step 1: a file that cannot be written is refused before its backup is made.
      {"start-up file on a read-only file system", 0640, "# head\n{B}\n# tail\n", "",
       Fault::kReadOnlyFileSystem, 0, nullptr, "open {H}/.bashrc: " + Reason(EROFS),
       File::kUnchanged, Backup::kNone},
      // Step 4, the copy back.
      {"start-up file on a file system that fills up", 0640, "# head\r\n{B}\n{HOLE}\n# tail",
       "# head\n{HOLE}\n# tail\n", Fault::kFullFileSystem, 0, nullptr,
       "write {H}/.bashrc: " + Reason(ENOSPC), File::kBrokenOff, Backup::kFaithful},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunCase(c, TestUid(UidBand::kHooksFaults, 2));
  }
}

TEST(HooksFaults, InstallCutShortByAFileSizeLimitLeavesEveryFileAsItWas) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Install {
    std::string what;
    std::string file;  // the one file installing writes, relative to the home
    std::string before;
    long limit;  // a little above the file's size, far below what the hook needs
  };
  const std::string lines = "# mine\n" + std::string(200, '#') + "\nexport A=1";
  const std::vector<Install> cases = {
      {"bash", ".bashrc", lines, static_cast<long>(lines.size()) + 8},
      {"zsh", ".zshrc", lines, static_cast<long>(lines.size()) + 40},
      {"fish", ".config/fish/completions/app.fish", "", 100},
  };
  for (const Install& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksFaults, 3));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    if (c.what == "fish") {
      home.MakeDir(".config/fish/completions");
    } else {
      home.Write(c.file, c.before, 0640);
    }
    const Tree before = TreeOf(home.home(), home / "bin");

    // The tool meets the limit's signal as it comes and must make a failed write of it.
    const RunResult cut =
        e2e::Run(home.Options({"/usr/bin/prlimit", "--fsize=" + std::to_string(c.limit), "--", app,
                               "-autocomplete-install"}));
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(IsOneError(cut.out, "write " + (home / c.file).string() + ": " + Reason(EFBIG), ""))
        << cut.out;
    EXPECT_EQ(cut.err, "");
    // Byte for byte as before; the fish file not there at all.
    EXPECT_EQ(TreeOf(home.home(), home / "bin"), before);

    // Once the limit is gone, installing works as if nothing had happened.
    const RunResult again = home.RunApp({"-autocomplete-install"}, app);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out, "");
    const std::string now = e2e::ReadFile(home / c.file);
    EXPECT_TRUE(now.starts_with(c.before + "\n")) << Visible(now);
    EXPECT_NE(now.find("complete"), std::string::npos) << Visible(now);
    EXPECT_TRUE(now.ends_with(" app\n") || now.ends_with("(__complete_app)\"\n\n")) << Visible(now);
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
}

}  // namespace
