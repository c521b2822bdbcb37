# shellcheck shell=bash
# What the package checks share: a count of failures that lets a check report every fault before
# it ends, and the project's version as the configure step recorded it. Expected values come from
# project() and from this machine, never from the packaging settings under test.

# Sets `build` to the absolute path of the first of the check's arguments, which must number $1
# and be those named in $2; otherwise ends the check with its usage.
take_arguments() {
  local count="$1" names="$2"
  shift 2
  if (($# != count)); then
    echo "usage: $0 $names" >&2
    exit 2
  fi
  # shellcheck disable=SC2034 # for the check that sources this file
  build="$(cd -- "$1" && pwd)"
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Prints the version project() gave the build folder $1, or ends the check.
project_version() {
  local version
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")"
  [[ -n $version ]] || {
    echo "no project version in $1/CMakeCache.txt" >&2
    exit 2
  }
  echo "$version"
}
