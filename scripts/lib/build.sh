#!/usr/bin/env bash
# Configures and builds a tree of this project: the one way the scripts build, whatever they build.
#
# Usage: source scripts/lib/build.sh; build_tree SOURCE_DIR BUILD_DIR TARGET [CMAKE_ARGUMENT...]

# shellcheck source=scripts/lib/log.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/log.sh"

# build_tree SOURCE_DIR BUILD_DIR TARGET [CMAKE_ARGUMENT...]: configures BUILD_DIR with Ninja and
# the extra arguments, then builds TARGET ("all" for everything). Standard output stays clean for
# the callers whose output is the tool's own or a report: CMake's and the compiler's words are
# kept in BUILD_DIR/build.log and shown on standard error only when a step fails. The compiler is
# the environment's CC and CXX, as CMake reads them. Returns non-zero on failure.
build_tree() {
  local source="$1" build="$2" target="$3"
  shift 3
  mkdir -p -- "$build" || return 1
  local log="$build/build.log"
  if ! { cmake -S "$source" -B "$build" -G Ninja "$@" &&
    cmake --build "$build" --target "$target"; } >"$log" 2>&1; then
    fail_with_log "$log" "building $target in $build failed (log: $log)"
    return 1
  fi
}

# build_app SOURCE_DIR BUILD_DIR [CMAKE_ARGUMENT...]: the executable alone, the way an operator
# builds it: no tests, so no GoogleTest. Its manual page comes with it, for `cmake --install`.
build_app() {
  local source="$1" build="$2"
  shift 2
  build_tree "$source" "$build" app -DBUILD_TESTING=OFF "$@"
}
