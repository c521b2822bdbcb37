// Start-up files where a rename cannot reach them: a file bind-mounted onto the start-up file's
// path, as a container started with "-v ~/.bashrc:/home/u/.bashrc" has it. Renaming anything over
// a mount point fails (EBUSY), whatever a look beforehand sees, so the edit goes on in place. A
// mount read-only ("-v ~/.bashrc:/home/u/.bashrc:ro", a store a home manager links into) refuses
// even that, for root too.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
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
using e2e::kInstall;
using e2e::kNeedsRoot;
using e2e::kUninstall;
using e2e::RunResult;
using e2e::StrangerHome;
using e2e::TestUid;
using e2e::UidBand;

TEST(HooksMounts, BindMountedStartUpFileIsEditedInPlace) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  SKIP_OR_FAIL_WITHOUT(e2e::PrivateMounts());
  StrangerHome home(TestUid(UidBand::kHooksMounts, 0));
  const std::string app = e2e::AppAt(home, "bin/app");
  // The host's file lies outside the home; the home's own file is what the mount covers.
  const fs::path host = home.home().parent_path() / "host-bashrc";
  const std::string mine = "# from the host\r\nexport A=1\n# last line, unfinished";
  e2e::WriteFile(host, mine, 0640);
  ASSERT_EQ(::chown(host.c_str(), home.uid(), home.uid()), 0);
  home.Write(".bashrc", "# under the mount\n", 0600);
  const ino_t inode = e2e::Inode(host);
  {
    e2e::BindMount mount;
    ASSERT_EQ(mount.Mount(host.string(), (home / ".bashrc").string()), "");
    const e2e::Tree before = e2e::TreeOf(home.home(), home / "bin");

    e2e::ExpectSuccess(home.RunApp({kInstall}, app));
    const std::string installed = mine + "\n" + e2e::BashLine(app) + "\n";
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), installed);

    e2e::ExpectSuccess(home.RunApp({kUninstall}, app));
    const std::string removed = "# from the host\nexport A=1\n# last line, unfinished\n";
    EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), removed);
    // Nothing beside it: no backup, no new copy.
    e2e::Tree expected = before;
    expected[".bashrc"].content = removed;
    EXPECT_EQ(e2e::TreeOf(home.home(), home / "bin"), expected);
    EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
  }
  EXPECT_EQ(e2e::ReadFile(host), "# from the host\nexport A=1\n# last line, unfinished\n");
  EXPECT_EQ(e2e::Inode(host), inode);
  EXPECT_EQ(e2e::ReadFile(home / ".bashrc"), "# under the mount\n");
}

// `dir`, mounted already, made read-only where it is mounted; what went wrong, or "".
std::string ReadOnly(const std::string& dir) {
  if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return "remount " + dir + " read-only: " + std::strerror(errno);
  }
  return "";
}

// Nothing is made beside a start-up file that cannot be written: the refusal comes before the
// backup, so that the next run meets the same refusal instead of a backup to look into.
TEST(HooksMounts, ReadOnlyMountedStartUpFileIsRefusedBeforeABackupIsMade) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  SKIP_OR_FAIL_WITHOUT(e2e::PrivateMounts());
  for (const bool store : {false, true}) {
    SCOPED_TRACE(store ? "a link into a store mounted read-only" : "the file mounted read-only");
    StrangerHome home(TestUid(UidBand::kHooksMounts, 1));
    const std::string app = e2e::AppAt(home, "bin/app");
    const std::string bashrc = (home / ".bashrc").string();
    // The user's own file, which only the mount keeps from being written.
    const fs::path outside = home.home().parent_path();
    const fs::path file = store ? outside / "store/home-files/bashrc" : outside / "host-bashrc";
    const std::string mine = "# mine\n" + e2e::BashLine(app) + "\n# end\n";
    fs::create_directories(file.parent_path());
    e2e::WriteFile(file, mine, 0644);
    ASSERT_EQ(::chown(file.c_str(), home.uid(), home.uid()), 0);
    e2e::BindMount mount;
    if (store) {
      fs::create_symlink(file, home / ".bashrc");
      ASSERT_EQ(::lchown(bashrc.c_str(), home.uid(), home.uid()), 0);
      ASSERT_EQ(mount.Mount((outside / "store").string(), (outside / "store").string()), "");
      ASSERT_EQ(ReadOnly((outside / "store").string()), "");
    } else {
      home.Write(".bashrc", "# under the mount\n", 0644);
      ASSERT_EQ(mount.Mount(file.string(), bashrc), "");
      ASSERT_EQ(ReadOnly(bashrc), "");
    }
    const e2e::Tree before = e2e::TreeOf(home.home(), home / "bin");

    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const RunResult result = home.RunApp({kUninstall}, app);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, e2e::Errors({"open " + bashrc + ": " + std::strerror(EROFS)}));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(e2e::TreeOf(home.home(), home / "bin"), before);
      EXPECT_EQ(home.TempCopies(), std::vector<fs::path>{});
    }
    EXPECT_EQ(e2e::ReadFile(file), mine);
  }
}

}  // namespace
