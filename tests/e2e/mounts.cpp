#include "mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace e2e {
namespace {

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool FacilitiesRequired() {
  const char* value = std::getenv("APP_REQUIRE_FACILITIES");
  return value != nullptr && *value != '\0';
}

std::string PrivateMounts() {
  static bool entered = false;
  if (entered) return "";
  if (::geteuid() != 0) return "mounts need root";
  if (::unshare(CLONE_NEWNS) != 0) return Failed("a mount namespace of the test's own");
  // Nothing mounted here reaches the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Failed("private mounts");
  }
  entered = true;
  return "";
}

BindMount::~BindMount() {
  if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
}

std::string BindMount::Mount(const std::string& source, const std::string& target) {
  if (auto missing = PrivateMounts(); !missing.empty()) return missing;
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return Failed("bind-mount " + source + " onto " + target);
  }
  target_ = target;
  return "";
}

FuseMirror::~FuseMirror() {
  if (dir_.empty()) return;
  // Unmounted, bindfs ends by itself.
  ::umount2(dir_.c_str(), MNT_DETACH);
  bindfs_->Finish();
}

std::string FuseMirror::Missing() {
  if (::access("/usr/bin/bindfs", X_OK) != 0) return "needs bindfs (the Debian package bindfs)";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return Failed("needs /dev/fuse");
  return PrivateMounts();
}

std::string FuseMirror::Mount(const std::string& dir) {
  if (auto missing = Missing(); !missing.empty()) return missing;
  struct stat before;
  if (::stat(dir.c_str(), &before) != 0) return Failed("stat " + dir);
  RunOptions options;
  // In the foreground, so that it is this test's child and ends with it. No caching, so that
  // every run sees what the last one left. Root's mount is open to every user.
  options.argv = {
      "/usr/bin/bindfs", "-f", "-o", "attr_timeout=0,entry_timeout=0,negative_timeout=0", dir, dir};
  options.timeout_seconds = 600;
  bindfs_ = std::make_unique<Started>(options);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    struct stat now;
    if (::stat(dir.c_str(), &now) == 0 && now.st_dev != before.st_dev) break;
    if (std::chrono::steady_clock::now() > give_up) {
      const RunResult result = bindfs_->Finish();
      return "bindfs did not mount " + dir + ": " + result.err;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  dir_ = dir;
  // What the file system offers decides the tool's way: it must be one without unnamed files.
  const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    return "bindfs here keeps unnamed files (O_TMPFILE), which this test needs it not to";
  }
  return "";
}

}  // namespace e2e
