#include "uids.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// How many IDs each band holds, in the order of UidBand.
constexpr std::array<unsigned, 16> kBandSizes = {
    2,   // kCompletionRequest
    4,   // kHooksFaults
    2,   // kHooksFlags
    14,  // kHooksGuards: 13 users, and a group of no one's
    7,   // kHooksInstall
    3,   // kHooksLocks
    2,   // kHooksMounts
    5,   // kHooksPaths
    6,   // kHooksRaces
    3,   // kHooksUninstall
    1,   // kRunnerGrace
    1,   // kRunnerMarker
    2,   // kRunnerPid1
    1,   // kRunnerReach
    2,   // kRunnerThreads
    32,  // kShells: bash from 0, zsh from 10, fish from 20, odd directories from 30
};
static_assert(kBandSizes.size() == static_cast<size_t>(UidBand::kShells) + 1);

constexpr unsigned kBlockSize = 128;
constexpr unsigned BandsTotal() {
  unsigned total = 0;
  for (unsigned size : kBandSizes) total += size;
  return total;
}
static_assert(BandsTotal() <= kBlockSize);

// Where the blocks lie when APP_TEST_UIDS names no other first ID: far above the IDs that
// distributions hand out to people (from 1000), and below the overflow ID, which stands for an ID
// that has no name in a user namespace.
constexpr uid_t kFirstBlock = 54400;
constexpr unsigned kBlocks = 64;
constexpr unsigned kOverflowId = 65534;

unsigned FirstOf(UidBand band) {
  unsigned first = 0;
  for (size_t i = 0; i < static_cast<size_t>(band); ++i) first += kBandSizes[i];
  return first;
}

bool Within(unsigned long id, uid_t first, unsigned count) {
  return id >= first && id < static_cast<unsigned long>(first) + count;
}

// The IDs on the "Uid:" or "Gid:" line of a /proc/<pid>/status.
std::string IdsIn(const std::string& status, const std::string& field) {
  const size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return "";
  const size_t end = status.find('\n', at + 1);
  return status.substr(at + field.size() + 2, end - at - field.size() - 2);
}

// A lock of this process's own on the block at `first`, kept open until the process ends; the
// children the cases start do not inherit it. False when another run holds it.
bool LockBlock(uid_t first, std::string* error) {
  std::string dir = "/run/lock";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) dir = std::filesystem::temp_directory_path();
  const std::string path = dir + "/app-test-uids-" + std::to_string(first) + ".lock";
  // Read-only, so that a lock file another user made does for this run too.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;
}

UidBlock TakeBlock() {
  UidBlock block;
  block.size = kBlockSize;
  uid_t range = kFirstBlock;
  if (const char* named = std::getenv("APP_TEST_UIDS"); named != nullptr && *named != '\0') {
    char* end = nullptr;
    const unsigned long first = std::strtoul(named, &end, 10);
    if (*end != '\0' || first == 0 || first + kBlockSize > kOverflowId) {
      block.error = std::string("APP_TEST_UIDS=") + named + " is not a user ID below " +
                    std::to_string(kOverflowId - kBlockSize);
      return block;
    }
    range = static_cast<uid_t>(first);
  }
  const unsigned blocks = std::min(kBlocks, (kOverflowId - range) / kBlockSize);
  std::string why;
  for (unsigned n = 0; n < blocks; ++n) {
    const uid_t first = range + n * kBlockSize;
    std::string error;
    if (!LockBlock(first, &error)) {
      if (!error.empty()) why = error;
      continue;
    }
    // A lock once got stays this run's: a block found in use is left locked, unused.
    const std::string in_use = UidsInUse(first, kBlockSize);
    if (in_use.empty()) {
      block.first = first;
      return block;
    }
    why = in_use;
  }
  block.error = "no block of " + std::to_string(kBlockSize) + " user IDs from " +
                std::to_string(range) + " is free (" + (why.empty() ? "all locked" : why) +
                "); APP_TEST_UIDS names another first ID";
  return block;
}

}  // namespace

std::string UidsInUse(uid_t first, unsigned count) {
  std::string found;
  ::setpwent();
  while (const passwd* user = ::getpwent()) {
    if (Within(user->pw_uid, first, count) || Within(user->pw_gid, first, count)) {
      found = "user " + std::string(user->pw_name) + " has ID " + std::to_string(user->pw_uid);
      break;
    }
  }
  ::endpwent();
  if (!found.empty()) return found;
  ::setgrent();
  while (const group* entry = ::getgrent()) {
    if (Within(entry->gr_gid, first, count)) {
      found = "group " + std::string(entry->gr_name) + " has ID " + std::to_string(entry->gr_gid);
      break;
    }
  }
  ::endgrent();
  if (!found.empty()) return found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "status");
    std::ostringstream status;
    status << "\n" << in.rdbuf();
    for (const char* field : {"Uid", "Gid"}) {
      std::istringstream ids(IdsIn(status.str(), field));
      for (unsigned long id; ids >> id;) {
        if (Within(id, first, count)) {
          return "process " + name + " runs with " + field + " " + std::to_string(id);
        }
      }
    }
  }
  return "";
}

const UidBlock& TestUids() {
  static const UidBlock block = TakeBlock();
  return block;
}

uid_t TestUid(UidBand band, unsigned n) {
  const UidBlock& block = TestUids();
  if (!block.error.empty()) ADD_FAILURE() << "user IDs for the case: " << block.error;
  const unsigned size = kBandSizes[static_cast<size_t>(band)];
  if (n >= size) {
    ADD_FAILURE() << "user ID " << n << " of a band of " << size
                  << ": the band in uids.cpp is too small";
  }
  return block.first + FirstOf(band) + n;
}

}  // namespace e2e
