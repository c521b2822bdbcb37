#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// A home directory for a user id that has no entry in the user database, so that the app takes
// its home from HOME and USER and every start-up file it touches is the test's. Running as that
// id also makes permission failures real, which they are not for root. Needs root to set up;
// Available() says whether this process can.
class StrangerHome {
 public:
  // Each test passes an id of its own (TestUid, uids.h), so that tests running side by side can
  // tell their files in "/tmp" apart by owner.
  explicit StrangerHome(uid_t uid);

  static bool Available();

  const std::filesystem::path& home() const { return home_; }
  uid_t uid() const { return uid_; }
  std::filesystem::path operator/(const std::string& name) const { return home_ / name; }

  // Writes a file under the home (parents made as needed), owned by the stranger.
  void Write(const std::string& relative, const std::string& content, int mode = 0644) const;
  // Makes a directory under the home (parents made as needed), owned by the stranger.
  void MakeDir(const std::string& relative) const;
  // A copy of the app binary at a path under the home, owned by the stranger.
  std::filesystem::path CopyApp(const std::string& relative) const;

  // Options that run `argv` as the stranger, with HOME and USER naming this home and no
  // XDG_CONFIG_HOME; adjust set_env / unset_env afterwards as a test needs.
  RunOptions Options(const std::vector<std::string>& argv) const;
  // Runs the app binary (or `app`, when given) as the stranger.
  RunResult RunApp(const std::vector<std::string>& args, const std::string& app = "") const;

  // Copies of a start-up file left behind: files in "/tmp" whose names begin with "complete-" and
  // that belong to this stranger, and anything under the home named "<name>.app-rewrite-..." or
  // "<name>.app-backup-...".
  std::vector<std::filesystem::path> TempCopies() const;

 private:
  TempDir dir_;
  uid_t uid_;
  std::filesystem::path home_;
};

}  // namespace e2e
