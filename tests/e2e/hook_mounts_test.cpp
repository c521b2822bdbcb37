// Start-up files where a rename cannot reach them: a file bind-mounted onto the start-up file's
// path, as a container started with "-v ~/.bashrc:/home/u/.bashrc" has it. Renaming anything over
// a mount point fails (EBUSY), whatever a look beforehand sees, so the edit goes on in place.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected.h"
#include "file_tree.h"
#include "harness.h"
#include "hooks_fixture.h"
#include "mounts.h"
#include "stranger.h"

namespace {

namespace fs = std::filesystem;
using e2e::kInstall;
using e2e::kNeedsRoot;
using e2e::kUninstall;
using e2e::RunResult;
using e2e::StrangerHome;

constexpr uid_t kUid = 55100;

TEST(HookMounts, BindMountedStartUpFileIsEditedInPlace) {
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  SKIP_OR_FAIL_WITHOUT(e2e::PrivateMounts());
  StrangerHome home(kUid);
  const std::string app = e2e::AppAt(home, "bin/app");
  // The host's file lies outside the home; the home's own file is what the mount covers.
  const fs::path host = home.home().parent_path() / "host-bashrc";
  const std::string mine = "# from the host\r\nexport A=1\n# last line, unfinished";
  e2e::WriteFile(host, mine, 0640);
  ASSERT_EQ(::chown(host.c_str(), kUid, kUid), 0);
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

}  // namespace
