#!/usr/bin/env bash
# Makes the release archive from a configured tree and checks it as an operator meets it: copied
# with its SHA256SUMS into an empty folder, `sha256sum -c` passes, it holds exactly the executable,
# the manual page, README.md and LICENSE under one folder (no completion file, which would name a
# path the archive cannot know), and the executable inside answers --version.
# Usage: check_archive.sh BUILD_DIR
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

take_arguments 1 "BUILD_DIR" "$@"

version="$(project_version "$build")"
arch="$(deb_arch_of "$build/app")"
name="app-$version-linux-$arch"

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
cmake --build "$build" --target release_archive >"$work/build.log" 2>&1 || {
  fail_with_log "$work/build.log" "the release_archive target failed"
  exit 1
}
for file in "$name.tar.gz" SHA256SUMS; do
  [[ -f $build/release/$file ]] || {
    echo "FAIL: no $file in $build/release:" >&2
    ls -- "$build/release" >&2
    exit 1
  }
done

mkdir -- "$work/empty"
cp -- "$build/release/$name.tar.gz" "$build/release/SHA256SUMS" "$work/empty/"
cd -- "$work/empty"
sha256sum -c SHA256SUMS >"$work/sum.log" 2>&1 || fail "sha256sum -c: $(cat -- "$work/sum.log")"
[[ $(wc -l <SHA256SUMS) -eq 1 ]] || fail "SHA256SUMS has other lines: $(cat SHA256SUMS)"

listing="$(tar -tvzf "$name.tar.gz" | awk '{print $1, $2, $6}' | sort)"
expected="$(printf '%s\n' \
  "drwxr-xr-x root/root $name/" \
  "-rwxr-xr-x root/root $name/app" \
  "-rw-r--r-- root/root $name/app.1" \
  "-rw-r--r-- root/root $name/README.md" \
  "-rw-r--r-- root/root $name/LICENSE" | sort)"
[[ $listing == "$expected" ]] ||
  fail "archive contents differ; expected:"$'\n'"$expected"$'\n'"actual:"$'\n'"$listing"

tar -xzf "$name.tar.gz"
status=0
"$name/app" --version >"$work/version.out" 2>"$work/version.err" || status=$?
((status == 0)) || fail "app --version exited with $status"
printf '%s\n' "$version" | cmp -s - "$work/version.err" ||
  fail "app --version wrote '$(cat -- "$work/version.err")', expected '$version'"
readelf -lW -- "$name/app" | grep -q 'Requesting program interpreter' &&
  fail "the archive's executable is not static: it needs a loader of the machine it runs on"
readelf -SW -- "$name/app" | grep -q ' \.symtab ' && fail "the archive's executable is not stripped"
grep -q "app $version" "$name/app.1" || fail "the manual page does not name app $version"

# The same tree gives the same archive.
first="$(sha256sum <"$build/release/$name.tar.gz")"
cmake --build "$build" --target release_archive >"$work/build.log" 2>&1
[[ $(sha256sum <"$build/release/$name.tar.gz") == "$first" ]] || fail "a second build gave other bytes"

((failures == 0)) || exit 1
echo "$name.tar.gz: SHA256SUMS checks, contents as expected, app --version answers $version"
