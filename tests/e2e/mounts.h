#pragma once

// File systems that operators' homes lie on and a plain test directory is not: a file bind-mounted
// onto a start-up file's path, as a container started with "-v ~/.bashrc:..." has it, and a home
// on FUSE, which keeps no unnamed file (O_TMPFILE), as NFS v3 and CIFS homes do not either. Each
// is mounted in a mount namespace of the test process's own, so that nothing of it outlives the
// test or reaches the machine; the runs the test starts inherit it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness.h"

namespace e2e {

// Where something the test needs is missing, it is skipped with the reason on a developer's
// machine; with APP_REQUIRE_FACILITIES set, as scripts/test sets it, it fails instead.
bool FacilitiesRequired();
#define SKIP_OR_FAIL_WITHOUT(missing)                                \
  do {                                                               \
    const std::string why_missing = (missing);                       \
    if (!why_missing.empty()) {                                      \
      if (::e2e::FacilitiesRequired())                               \
        FAIL() << why_missing << " (APP_REQUIRE_FACILITIES is set)"; \
      GTEST_SKIP() << why_missing;                                   \
    }                                                                \
  } while (false)

// Moves the test process into a mount namespace of its own, once; what is missing when it
// cannot, else "". Call it before the test starts a thread.
std::string PrivateMounts();

// `source` bind-mounted onto `target` until this goes out of scope.
class BindMount {
 public:
  BindMount() = default;
  ~BindMount();
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  // What went wrong, or "".
  std::string Mount(const std::string& source, const std::string& target);

 private:
  std::string target_;
};

// The directory `dir` mounted onto itself through bindfs, until this goes out of scope: the same
// files, owners and modes, by way of FUSE.
class FuseMirror {
 public:
  FuseMirror() = default;
  ~FuseMirror();
  FuseMirror(const FuseMirror&) = delete;
  FuseMirror& operator=(const FuseMirror&) = delete;
  // What this machine lacks for it (bindfs, /dev/fuse, a mount namespace), or "".
  static std::string Missing();
  // What went wrong, or "".
  std::string Mount(const std::string& dir);

 private:
  std::string dir_;
  std::unique_ptr<Started> bindfs_;
};

}  // namespace e2e
