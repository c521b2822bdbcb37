#pragma once

// The user IDs that black-box cases run the tool as: IDs without an entry in the user database,
// each case's own, so that a case can tell its files in /tmp by their owner, and its processes
// count against no other case's per-user limit (RLIMIT_NPROC). Every run of the test binary takes
// a block of IDs that no other run holds at the same time, two suites on one machine included: the
// first block, from 54400 or from the ID that APP_TEST_UIDS names, whose lock it gets and that no
// user, group or running process has. The lock ends with the process.

#include <sys/types.h>

#include <string>

namespace e2e {

// One band of the block for each file of cases that runs as users of its own; a case takes the
// IDs of its band by number, from 0.
enum class UidBand {
  kCompletionRequest,
  kHooksFaults,
  kHooksFlags,
  kHooksGuards,
  kHooksInstall,
  kHooksLocks,
  kHooksMounts,
  kHooksPaths,
  kHooksRaces,
  kHooksUninstall,
  kRunnerGrace,
  kRunnerMarker,
  kRunnerPid1,
  kRunnerReach,
  kRunnerThreads,
  kShells,
};

// The `n`th ID of `band` in this run's block. A number past the band's size, or a block that
// cannot be had, fails the case.
uid_t TestUid(UidBand band, unsigned n = 0);

// The first ID and the size of this run's block, or what kept it from getting one.
struct UidBlock {
  uid_t first = 0;
  unsigned size = 0;
  std::string error;
};
const UidBlock& TestUids();

// Whether any ID in [first, first + count) is a user's or a group's in the database, or the real,
// effective, saved or file-system user or group ID of a running process; what it is, or "".
std::string UidsInUse(uid_t first, unsigned count);

}  // namespace e2e
