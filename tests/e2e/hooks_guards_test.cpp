// Start-up files as operators' machines hold them: something already at the backup's name, a
// start-up file that is a FIFO or a device, one that cannot be written, a backup left under a
// strict file-creation mask, a close that fails, and an executable deleted while it runs. Each run
// happens as a user without a database entry, in a home of the test's own; strace's fault
// injection makes the failures no file system here gives.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "expected.h"
#include "file_tree.h"
#include "harness.h"
#include "hooks_fixture.h"
#include "mounts.h"
#include "stranger.h"
#include "uids.h"

namespace {

namespace fs = std::filesystem;
using e2e::Errors;
using e2e::Inode;
using e2e::kInstall;
using e2e::kNeedsRoot;
using e2e::kUninstall;
using e2e::RunResult;
using e2e::StrangerHome;
using e2e::TestUid;
using e2e::Tree;
using e2e::TreeOf;
using e2e::UidBand;

// The hook line of an executable at a path of plain characters.
std::string Line(const std::string& app) { return "complete -C " + app + " app"; }

// Distinct lines around the hook, so that a piece lost, doubled or moved shows.
std::string KeptLines() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "export KEPT_" + std::to_string(i) + "=yes\n";
  return text;
}
std::string StartUpFile(const std::string& app) {
  return "# mine\r\n" + KeptLines() + Line(app) + "\n# last line, unfinished";
}
// What removing the hook makes of it.
std::string WithoutTheHook() { return "# mine\n" + KeptLines() + "# last line, unfinished\n"; }

void OwnLink(const StrangerHome& home, const std::string& name) {
  ASSERT_EQ(::lchown((home / name).c_str(), home.uid(), home.uid()), 0) << name;
}

void ExpectSuccessWith(const RunResult& result, const std::string& err) {
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, err);
}

// The notice of a run that went on beside something at the backup's name of `file`.
std::string BackupNotice(const std::string& file) {
  return "Left " + file + ".bck alone: after a run cut short it may hold the only whole copy of " +
         file + "; compare the two and remove it\n";
}

// Something at the backup's name: the operator's own file, or what a run cut short left. Only the
// rewrite in place writes that name, so only it stops there and changes nothing; installing and
// replacing a plain file whole go on, leave it as it is and say it is there.
TEST(HooksGuards, AnythingAtTheBackupsNameStopsOnlyTheRewriteInPlace) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::function<void(const StrangerHome&, const std::string& content_at)> prepare;
    // A second name of the file itself: it can only be rewritten in place, and appending to it
    // changes the backup's name too.
    bool same_file = false;
  };
  const std::vector<Case> cases = {
      // Truncating such a backup truncates the start-up file itself.
      {"a hard link to the file",
       [](const StrangerHome& home, const std::string& content_at) {
         ASSERT_EQ(::link((home / content_at).c_str(), (home / ".bashrc.bck").c_str()), 0);
       },
       true},
      {"a symbolic link to the file",
       [](const StrangerHome& home, const std::string&) {
         fs::create_symlink(".bashrc", home / ".bashrc.bck");
         OwnLink(home, ".bashrc.bck");
       }},
      {"the operator's own backup",
       [](const StrangerHome& home, const std::string&) {
         home.Write(".bashrc.bck", "mine\n", 0600);
       }},
      {"a symbolic link to another file",
       [](const StrangerHome& home, const std::string&) {
         home.Write("elsewhere/bashrc", "# kept elsewhere\n", 0640);
         fs::create_symlink("elsewhere/bashrc", home / ".bashrc.bck");
         OwnLink(home, ".bashrc.bck");
       }},
      {"a dangling symbolic link",
       [](const StrangerHome& home, const std::string&) {
         home.MakeDir("elsewhere");
         fs::create_symlink("elsewhere/not-yet", home / ".bashrc.bck");
         OwnLink(home, ".bashrc.bck");
       }},
      {"a directory", [](const StrangerHome& home,
                         const std::string&) { home.Write(".bashrc.bck/kept", "kept\n"); }},
  };
  struct Edit {
    std::string what;
    std::string flag;
    bool linked;  // .bashrc a symbolic link to dotfiles/bashrc: rewritten in place
  };
  const std::vector<Edit> edits = {{"install", kInstall, false},
                                   {"install behind a link", kInstall, true},
                                   {"uninstall of a plain file", kUninstall, false},
                                   {"uninstall behind a link", kUninstall, true}};
  for (const Case& c : cases) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(c.what + ", " + edit.what);
      StrangerHome home(TestUid(UidBand::kHooksGuards, 1));
      const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
      const std::string content_at = edit.linked ? "dotfiles/bashrc" : ".bashrc";
      const std::string mine = "# mine\nexport A=1";
      const std::string content = edit.flag == kInstall ? mine : StartUpFile(app);
      home.Write(content_at, content, 0640);
      if (edit.linked) {
        fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
        OwnLink(home, ".bashrc");
      }
      c.prepare(home, content_at);
      const Tree before = TreeOf(home.home(), home / "bin");
      const ino_t inode = Inode(home / content_at);

      const RunResult result = home.RunApp({edit.flag}, app);
      const std::string bashrc = (home / ".bashrc").string();
      Tree expected = before;
      if (edit.flag == kUninstall && (edit.linked || c.same_file)) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, Errors({bashrc + ".bck already exists: compare it with " + bashrc +
                                      ", keep what you need, remove it, and run again"}));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Inode(home / content_at), inode);
      } else {
        ExpectSuccessWith(result, BackupNotice(bashrc));
        const std::string now =
            edit.flag == kInstall ? mine + "\n" + Line(app) + "\n" : WithoutTheHook();
        expected[content_at].content = now;
        if (c.same_file) expected[".bashrc.bck"].content = now;
      }
      EXPECT_EQ(TreeOf(home.home(), home / "bin"), expected);
      EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
    }
  }
}

// A new file comes out with the folder's group (set-group-ID) or the run's own, so a file of
// another group would change group if replaced whole: it is rewritten in place instead, and
// keeps its group, its inode and no backup.
TEST(HooksGuards, FileThatAReplacementWouldGiveAnotherGroupIsRewrittenInPlace) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  const uid_t user = TestUid(UidBand::kHooksGuards, 8);
  const gid_t other = TestUid(UidBand::kHooksGuards, 13);  // a group of no one's
  struct Case {
    std::string what;
    gid_t home_group;
    unsigned home_mode;
    gid_t file_group;
    bool in_other_group;  // the run has `other` among its groups
  };
  const std::vector<Case> cases = {
      {"a set-group-ID home", other, 02755, user, false},
      {"a file of another of the user's groups", user, 0755, other, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(user);
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    home.Write(".bashrc", StartUpFile(app), 0640);
    ASSERT_EQ(::chown(home.home().c_str(), user, c.home_group), 0);
    ASSERT_EQ(::chmod(home.home().c_str(), c.home_mode), 0);
    ASSERT_EQ(::chown((home / ".bashrc").c_str(), user, c.file_group), 0);
    const ino_t inode = Inode(home / ".bashrc");

    e2e::RunOptions options = home.Options({app, kUninstall});
    if (c.in_other_group) {
      for (std::string& arg : options.argv) {
        if (arg == "--clear-groups") arg = "--groups=" + std::to_string(other);
      }
    }
    ExpectSuccessWith(e2e::Run(options), "");
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), WithoutTheHook());
    struct stat info;
    ASSERT_EQ(::stat((home / ".bashrc").c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, c.file_group);
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(e2e::Exists(home / ".bashrc.bck"));
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
}

// What keeps strace from tracing here (no strace, or ptrace refused), or "".
std::string StraceMissing() {
  if (::access("/usr/bin/strace", X_OK) != 0) return "needs strace (the Debian package strace)";
  e2e::RunOptions options;
  options.argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "/bin/true"};
  options.timeout_seconds = 20;
  const RunResult result = e2e::Run(options);
  if (result.status != 0) return "needs ptrace for strace: " + result.err;
  return "";
}

// Runs `argv` as the stranger under strace with `strace_args`, which trace into a file or tamper
// with chosen calls.
RunResult RunTraced(const StrangerHome& home, const std::vector<std::string>& strace_args,
                    const std::vector<std::string>& argv) {
  e2e::RunOptions options = home.Options({});
  options.argv = {"/usr/bin/strace", "-f", "-qq"};
  options.argv.insert(options.argv.end(), strace_args.begin(), strace_args.end());
  const std::vector<std::string> run = home.Options(argv).argv;
  options.argv.insert(options.argv.end(), run.begin(), run.end());
  // LeakSanitizer cannot work under ptrace; the sanitizer build's other checks still run.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.set_env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  return e2e::Run(options);
}

// strace arguments that make every call `call` on the file at `path` fail with `error` (a name
// such as EIO) without being made, and trace nothing.
std::vector<std::string> Failing(const std::string& call, const std::string& error,
                                 const fs::path& path) {
  return {"-o", "/dev/null",
          "-e", "trace=" + call,
          "-e", "inject=" + call + ":error=" + error,
          "-P", fs::canonical(path).string()};
}

// A crash right after the rename must find the new content on disk, not an empty file under the
// old name: the new file is synced before it is renamed, and the folder after.
TEST(HooksGuards, ReplacementIsSyncedBeforeItIsRenamedOverTheFile) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  SKIP_OR_FAIL_WITHOUT(StraceMissing());
  StrangerHome home(TestUid(UidBand::kHooksGuards, 9));
  const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
  home.Write(".bashrc", StartUpFile(app), 0640);
  const fs::path trace = home.home().parent_path() / "trace";
  ExpectSuccessWith(RunTraced(home,
                              {"-y", "-o", trace.string(), "-e",
                               "trace=fsync,fdatasync,rename,renameat,renameat2"},
                              {app, kUninstall}),
                    "");
  ASSERT_EQ(e2e::ReadFile(home / ".bashrc"), WithoutTheHook());

  const std::string h = home.home().string();
  const std::regex sync_new("^\\d+ +f(data)?sync\\(\\d+<" + h +
                            "/\\.bashrc\\.app-rewrite-[0-9a-f]{16}>\\) = 0$");
  const std::regex rename("^\\d+ +rename(at2?)?\\(.*\"" + h +
                          "/\\.bashrc\\.app-rewrite-[0-9a-f]{16}\", .*\"" + h +
                          "/\\.bashrc\".*\\) = 0$");
  const std::regex sync_folder("^\\d+ +f(data)?sync\\(\\d+<" + h + ">\\) = 0$");
  std::vector<std::string> seen;
  std::istringstream lines(e2e::ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, sync_new)) seen.push_back("sync the new file");
    if (std::regex_match(line, rename)) seen.push_back("rename");
    if (std::regex_match(line, sync_folder)) seen.push_back("sync the folder");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"sync the new file", "rename", "sync the folder"}))
      << e2e::ReadFile(trace);
}

// Only a name no run gives anything else marks a file a run left: the operator's files that
// merely look like one, and what older versions named their copies, stay through every run.
TEST(HooksGuards, FilesNamedLikeLeftoversSurviveEveryRun) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  const std::vector<std::string> names = {
      ".bashrc.app-rewrite-2024",       ".bashrc.app-rewrite-1",
      ".bashrc.app-rewrite-4294967295", ".bashrc.app-rewrite-0123456789ABCDEF",
      ".bashrc.app-backup-notes",       "..bashrc.bck-123",
      ".zshrc.app-rewrite-7",           ".zshrc.app-rewrite-0123456789abcdef0"};
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "behind a link" : "a plain file");
    StrangerHome home(TestUid(UidBand::kHooksGuards, 10));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    home.Write(linked ? "dotfiles/bashrc" : ".bashrc", "# mine\n", 0640);
    if (linked) {
      fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
      OwnLink(home, ".bashrc");
    }
    home.Write(".zshrc", "# z\n", 0640);
    for (const std::string& name : names) home.Write(name, "notes\n", 0600);
    for (const std::string& flag : {kInstall, kUninstall}) {
      SCOPED_TRACE(flag);
      ExpectSuccessWith(home.RunApp({flag}, app), "");
      for (const std::string& name : names) {
        EXPECT_EQ(e2e::EntryOf(home / name), (e2e::Entry{"file", 0600, home.uid(), "notes\n"}))
            << name;
      }
    }
  }
}

// A start-up file that this user may read but not write: the rewrite in place opens it for writing
// before anything else, so the refusal is the system's own reason, and nothing is made beside the
// file that a later run would stop at. Whatever stood at the backup's name before stays, and is
// named.
TEST(HooksGuards, StartUpFileThatCannotBeWrittenIsRefusedBeforeABackupIsMade) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    // Makes .bashrc, holding `content` (or content of its own, with the hook line).
    std::function<void(const StrangerHome&, const std::string& content)> make;
    int reason;
    bool earlier_backup = false;  // the operator's own .bashrc.bck beside it
  };
  auto linked_to = [](const StrangerHome& home, const std::string& target) {
    fs::create_symlink(target, home / ".bashrc");
    OwnLink(home, ".bashrc");
  };
  auto own_read_only = [&](const StrangerHome& home, const std::string& content) {
    home.Write("dotfiles/bashrc", content, 0444);
    linked_to(home, "dotfiles/bashrc");
  };
  // Holds the program that runs it, so that nothing may write it while it runs.
  std::unique_ptr<e2e::Started> running;
  const std::vector<Case> cases = {
      {"a file read-only to its owner",
       [](const StrangerHome& home, const std::string& content) {
         home.Write(".bashrc", content, 0444);
       },
       EACCES},
      {"a link to a read-only file of one's own", own_read_only, EACCES},
      {"a link to a read-only file of one's own, beside an earlier backup", own_read_only, EACCES,
       true},
      {"a link to a file of another user",
       [&](const StrangerHome& home, const std::string& content) {
         home.Write("dotfiles/bashrc", content, 0644);
         e2e::GiveToRoot(home / "dotfiles/bashrc", 0644);
         linked_to(home, "dotfiles/bashrc");
       },
       EACCES},
      // As a home manager leaves it: a link into a store that only root may change.
      {"a link into a store of root's",
       [&](const StrangerHome& home, const std::string& content) {
         home.Write("store/home-files/bashrc", content, 0444);
         e2e::GiveToRoot(home / "store/home-files/bashrc", 0444);
         e2e::GiveToRoot(home / "store/home-files", 0555);
         e2e::GiveToRoot(home / "store", 0555);
         linked_to(home, "store/home-files/bashrc");
       },
       EACCES},
      {"a link to the file of a running program",
       [&](const StrangerHome& home, const std::string& content) {
         home.Write("dotfiles/bashrc", e2e::ReadFile("/bin/sleep") + "\n" + content, 0755);
         linked_to(home, "dotfiles/bashrc");
         e2e::RunOptions options;
         options.argv = {(home / "dotfiles/bashrc").string(), "600"};
         // Started once the program runs.
         running = std::make_unique<e2e::Started>(options);
       },
       ETXTBSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 11));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    c.make(home, "# mine\n" + Line(app) + "\n# end\n");
    if (c.earlier_backup) home.Write(".bashrc.bck", "mine\n", 0600);
    const std::string bashrc = (home / ".bashrc").string();
    const Tree before = TreeOf(home.home(), home / "bin");

    // The next run meets the file as the first did, not a backup the first one made.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const RunResult result = home.RunApp({kUninstall}, app);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, Errors({"open " + bashrc + ": " + std::strerror(c.reason)}));
      EXPECT_EQ(result.err, c.earlier_backup ? BackupNotice(bashrc) : "");
      EXPECT_EQ(TreeOf(home.home(), home / "bin"), before);
      EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
    }
    running.reset();
  }
}

TEST(HooksGuards, BackupLeftByAFailedCopyBackHasTheFilesModeWhateverTheUmask) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  SKIP_OR_FAIL_WITHOUT(StraceMissing());
  for (const unsigned mode : {0644u, 0755u}) {
    SCOPED_TRACE(mode);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 2));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    // Behind a link, the file is rewritten in place: the backup and the temporary copy are made,
    // the copy back fails at its first write, after the file has been emptied for it.
    home.Write("dotfiles/bashrc", StartUpFile(app), static_cast<int>(mode));
    fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
    OwnLink(home, ".bashrc");
    const Tree before = TreeOf(home.home(), home / "bin");

    const RunResult result =
        RunTraced(home, Failing("write", "EIO", home / "dotfiles/bashrc"),
                  {"/bin/bash", "-c", "umask 077 && exec \"$@\"", "_", app, kUninstall});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              Errors({"write " + (home / ".bashrc").string() + ": " + std::strerror(EIO)}));
    EXPECT_EQ(result.err, "");
    Tree expected = before;
    expected["dotfiles/bashrc"].content = "";
    expected[".bashrc.bck"] = before.at("dotfiles/bashrc");
    EXPECT_EQ(TreeOf(home.home(), home / "bin"), expected);
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
}

// A failed close may be the first word of a write that did not reach the disk (NFS tells it only
// there): it fails the run. The hook appended stays; a copy back that may not have landed keeps
// its backup.
TEST(HooksGuards, FailedCloseOfTheStartUpFileIsReported) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  SKIP_OR_FAIL_WITHOUT(StraceMissing());
  for (const std::string& flag : {kInstall, kUninstall}) {
    SCOPED_TRACE(flag);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 12));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    // Installing appends to the file itself; uninstalling behind a link copies the new content
    // back over it.
    const std::string content = flag == kInstall ? "# mine\nexport A=1" : StartUpFile(app);
    home.Write("dotfiles/bashrc", content, 0640);
    fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
    OwnLink(home, ".bashrc");
    const Tree before = TreeOf(home.home(), home / "bin");

    const RunResult result =
        RunTraced(home, Failing("close", "EIO", home / "dotfiles/bashrc"), {app, flag});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              Errors({"close " + (home / ".bashrc").string() + ": " + std::strerror(EIO)}));
    EXPECT_EQ(result.err, "");
    Tree expected = before;
    if (flag == kInstall) {
      expected["dotfiles/bashrc"].content = content + "\n" + Line(app) + "\n";
    } else {
      expected["dotfiles/bashrc"].content = WithoutTheHook();
      expected[".bashrc.bck"] = before.at("dotfiles/bashrc");
    }
    EXPECT_EQ(TreeOf(home.home(), home / "bin"), expected);
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
}

TEST(HooksGuards, FileSizeLimitFailsTheBackupInsteadOfEndingTheRun) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct sigaction current;
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &current), 0);
  ASSERT_EQ(current.sa_handler, SIG_DFL) << "the run must meet the limit's signal as it comes";
  StrangerHome home(TestUid(UidBand::kHooksGuards, 5));
  const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
  // Behind a link, the file is rewritten in place, and so backed up first.
  home.Write("dotfiles/bashrc", StartUpFile(app), 0640);
  fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
  OwnLink(home, ".bashrc");
  const Tree before = TreeOf(home.home());
  const RunResult result =
      e2e::Run(home.Options({"/usr/bin/prlimit", "--fsize=4096", "--", app, kUninstall}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            Errors({"write " + (home / ".bashrc.bck").string() + ": " + std::strerror(EFBIG)}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(TreeOf(home.home()), before);
  EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
}

// Binds a socket of the local domain at `path`, which stays as a socket file.
void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);
}

TEST(HooksGuards, StartUpFileThatIsNoRegularFileIsRefusedAtOnce) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::function<void(const StrangerHome&)> make;  // makes .bashrc
  };
  const std::vector<Case> cases = {
      // Opening it for reading would wait for a writer that never comes.
      {"a FIFO",
       [](const StrangerHome& home) {
         ASSERT_EQ(::mkfifo((home / ".bashrc").c_str(), 0644), 0);
         OwnLink(home, ".bashrc");
       }},
      // Endless: the search for the hook would grow one line without bound.
      {"a link to /dev/zero",
       [](const StrangerHome& home) {
         fs::create_symlink("/dev/zero", home / ".bashrc");
         OwnLink(home, ".bashrc");
       }},
      // Takes every write and keeps nothing: the hook would pass for installed.
      {"a link to /dev/null",
       [](const StrangerHome& home) {
         fs::create_symlink("/dev/null", home / ".bashrc");
         OwnLink(home, ".bashrc");
       }},
      {"a socket",
       [](const StrangerHome& home) {
         MakeSocket(home / ".bashrc");
         OwnLink(home, ".bashrc");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 3));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    c.make(home);
    // The other shells are handled as usual.
    home.Write(".zshrc", "# z\n" + std::string("complete -o nospace -C ") + app + " app\n");
    for (const std::string& flag : {kInstall, kUninstall}) {
      SCOPED_TRACE(flag);
      const Tree before = TreeOf(home.home());
      e2e::RunOptions options = home.Options({app, flag});
      options.timeout_seconds = 10;
      const auto start = std::chrono::steady_clock::now();
      const RunResult result = e2e::Run(options);
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
              .count();
      EXPECT_LT(seconds, 5);
      EXPECT_EQ(result.status, 1);
      const std::string refused = "open " + (home / ".bashrc").string() + ": not a regular file";
      if (flag == kInstall) {
        EXPECT_EQ(result.out, "2 errors occurred:\n\t* " + refused + "\n\t* already installed in " +
                                  (home / ".zshrc").string() + "\n\n\n");
        EXPECT_EQ(TreeOf(home.home()), before);
      } else {
        EXPECT_EQ(result.out, Errors({refused}));
        Tree expected = before;
        expected[".zshrc"].content = "# z\n";
        EXPECT_EQ(TreeOf(home.home()), expected);
      }
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
    }
  }
}

TEST(HooksGuards, ExecutableDeletedWhileRunningWritesNoHook) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  for (const std::string& flag : {kInstall, kUninstall}) {
    SCOPED_TRACE(flag);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 4));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    home.Write(".bashrc", "# b\n" + Line(app) + "\n");
    home.MakeDir(".config/fish");
    const Tree before = TreeOf(home.home(), home / "bin");
    // The file is gone; the copy that runs is reached through a descriptor still open on it.
    e2e::RunOptions options = home.Options(
        {"/bin/bash", "-c", "exec 3<\"$1\" && rm -- \"$1\" && exec /proc/self/fd/3 \"$2\"", "_",
         app, flag});
    const RunResult result = e2e::Run(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "executable path " + app + " (deleted): the running executable has been deleted\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(TreeOf(home.home(), home / "bin"), before);
    EXPECT_FALSE(fs::exists(app));
  }
}

// A hook line naming a path that spans two lines could not be found again to be removed.
TEST(HooksGuards, ExecutablePathHoldingALineFeedWritesNoHook) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  for (const std::string& flag : {kInstall, kUninstall}) {
    SCOPED_TRACE(flag);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 9));
    const std::string app = fs::canonical(home.CopyApp("bin/two\nlines/app")).string();
    ASSERT_NE(app.find('\n'), std::string::npos);
    home.Write(".bashrc", "# b\n");
    home.Write(".zshrc", "# z\n");
    home.MakeDir(".config/fish");
    const Tree before = TreeOf(home.home(), home / "bin");
    const RunResult result = home.RunApp({flag}, app);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "executable path " + app + ": holds a line break\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(TreeOf(home.home(), home / "bin"), before);
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
}

TEST(HooksGuards, EveryNameOfTheStartUpFileLeadsToTheEditedContent) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  struct Case {
    std::string what;
    std::string other;  // another name of the file, relative to the home
    std::function<void(const StrangerHome&)> make;  // makes .bashrc and the other name
  };
  const std::vector<Case> cases = {
      {"a symbolic link to a file kept elsewhere", "dotfiles/bashrc",
       [](const StrangerHome& home) {
         home.Write("dotfiles/bashrc", "# kept\n", 0640);
         fs::create_symlink("dotfiles/bashrc", home / ".bashrc");
         OwnLink(home, ".bashrc");
       }},
      {"a file with a second name", "bashrc.hard",
       [](const StrangerHome& home) {
         home.Write(".bashrc", "# kept\n", 0640);
         ASSERT_EQ(::link((home / ".bashrc").c_str(), (home / "bashrc.hard").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 6));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    c.make(home);
    const e2e::Entry link = e2e::EntryOf(home / ".bashrc");
    const ino_t inode = Inode(home / c.other);
    for (const auto& [flag, content] : {std::pair{kInstall, "# kept\n\n" + Line(app) + "\n"},
                                        std::pair{kUninstall, std::string("# kept\n\n")}}) {
      SCOPED_TRACE(flag);
      const RunResult result = home.RunApp({flag}, app);
      EXPECT_EQ(result.status, 0) << result.out;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), content);
      EXPECT_EQ(e2e::ReadFile(home / c.other), content);
      EXPECT_EQ(e2e::EntryOf(home / ".bashrc").kind, link.kind);
      EXPECT_EQ(Inode(home / c.other), inode);
      EXPECT_FALSE(fs::exists(home / ".bashrc.bck"));
      EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
    }
  }
}

TEST(HooksGuards, BackupBesideAPlainStartUpFileIsNamedAndLeftAlone) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  for (const std::string& flag : {kInstall, kUninstall}) {
    SCOPED_TRACE(flag);
    StrangerHome home(TestUid(UidBand::kHooksGuards, 7));
    const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
    // What a run killed while rewriting the file in place leaves: a file cut short, and the whole
    // old file in the backup. The edit goes on with the file as it is, and the operator is told
    // where the rest of it may be.
    home.Write(".bashrc", "# the first lines of", 0640);
    home.Write(".bashrc.bck", StartUpFile(app), 0640);
    const std::string zsh = std::string("complete -o nospace -C ") + app + " app";
    home.Write(".zshrc", flag == kInstall ? "" : "# z\n" + zsh + "\n");
    const Tree before = TreeOf(home.home());

    const RunResult result = home.RunApp({flag}, app);
    const std::string h = home.home().string();
    Tree expected = before;
    if (flag == kInstall) {
      EXPECT_EQ(result.status, 0) << result.out;
      EXPECT_EQ(result.out, "");
      expected[".bashrc"].content = "# the first lines of\n" + Line(app) + "\n";
      const std::string zshrc = e2e::ReadFile(home / ".zshrc");
      EXPECT_TRUE(zshrc.ends_with("\n" + zsh + "\n")) << zshrc;
      expected[".zshrc"].content = zshrc;
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, Errors({"does not installed in " + h + "/.bashrc"}));
      expected[".zshrc"].content = "# z\n";
    }
    EXPECT_EQ(result.err, BackupNotice(h + "/.bashrc"));
    EXPECT_EQ(TreeOf(home.home()), expected);
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
}

TEST(HooksGuards, FishFileAtALinkIsNeverFollowed) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  StrangerHome home(TestUid(UidBand::kHooksGuards, 8));
  const std::string app = fs::canonical(home.CopyApp("bin/app")).string();
  // A fish folder that is itself a link, as dotfiles kept elsewhere make it, is used as usual.
  home.MakeDir("dotfiles/fish/completions");
  home.MakeDir(".config");
  fs::create_symlink("../dotfiles/fish", home / ".config/fish");
  OwnLink(home, ".config/fish");
  const fs::path file = home / ".config/fish/completions/app.fish";
  fs::create_symlink("../../../outside/app.fish", file);
  ASSERT_EQ(::lchown(file.c_str(), home.uid(), home.uid()), 0);
  home.MakeDir("outside");
  const Tree before = TreeOf(home.home());

  const RunResult installed = home.RunApp({kInstall}, app);
  EXPECT_EQ(installed.status, 1);
  EXPECT_EQ(installed.out, Errors({"already installed at " + file.string()}));
  EXPECT_EQ(installed.err, "");
  EXPECT_EQ(TreeOf(home.home()), before) << "something made at the link's target";

  // What counts as installed is what uninstalling removes: the link, not what it leads to.
  const RunResult removed = home.RunApp({kUninstall}, app);
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(e2e::EntryOf(file).kind, "missing");
  const RunResult fresh = home.RunApp({kInstall}, app);
  EXPECT_EQ(fresh.status, 0) << fresh.out;
  EXPECT_EQ(e2e::EntryOf(file).kind, "file");
  EXPECT_TRUE(fs::is_empty(home / "outside"));
  EXPECT_TRUE(fs::is_symlink(home / ".config/fish"));
}

}  // namespace
