#!/usr/bin/env bash
# Builds the executable alone, the way an operator does: no tests, so no GoogleTest.
#
# Usage: source scripts/lib/build.sh; build_app SOURCE_DIR BUILD_DIR [CMAKE_ARGUMENT...]

# build_app SOURCE_DIR BUILD_DIR [CMAKE_ARGUMENT...]: configures BUILD_DIR with tests off and the
# extra arguments, then builds `app` (and the manual page it installs with). Standard output stays
# clean: CMake's and the compiler's report are kept in BUILD_DIR/build-app.log and shown on
# standard error only when a step fails. Returns non-zero on failure.
build_app() {
  local source="$1" build="$2"
  shift 2
  mkdir -p -- "$build" || return 1
  local log="$build/build-app.log"
  if ! { cmake -S "$source" -B "$build" -G Ninja -DBUILD_TESTING=OFF "$@" &&
    cmake --build "$build" --target app; } >"$log" 2>&1; then
    cat -- "$log" >&2
    echo "building app in $build failed (log: $log)" >&2
    return 1
  fi
}
