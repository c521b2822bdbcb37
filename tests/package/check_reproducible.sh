#!/usr/bin/env bash
# Builds the release a second time from a copy of this tree in another folder (on another file
# system where there is one), with the clock three days ahead (faketime), under another umask,
# locale and time zone, unsigned, and with a PATH that holds only the commands scripts/release
# installs and names (scripts/lib/release.sh): a tool the first build found on this machine but
# the list does not name, such as `file`, which rpmbuild's scripts would use, is not there. Then
# compares every file of the first build's SHA256SUMS, and SHA256SUMS itself, byte for byte; a
# signature, if the first build made one, is the one file that cannot be the same. Where bytes
# differ, diffoscope (installed only then) shows how, and the check fails.
# Usage: check_reproducible.sh RELEASE_DIR   (made by scripts/release from this tree)
set -euo pipefail

here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd -- "$here/../.." && pwd)"
# shellcheck source=tests/package/lib.sh
source "$here/lib.sh"
# shellcheck source=scripts/lib/packages.sh
source "$root/scripts/lib/packages.sh"
# shellcheck source=scripts/lib/release.sh
source "$root/scripts/lib/release.sh"
ensure_packages faketime=faketime git=git

if (($# != 1)); then
  echo "usage: $0 RELEASE_DIR" >&2
  exit 2
fi
first="$(cd -- "$1" && pwd)"
[[ -f $first/SHA256SUMS ]] || {
  echo "FAIL: no SHA256SUMS in $first" >&2
  exit 1
}

# On another file system where one is at hand (a tmpfs): what a build records of its staging
# folders, such as their sizes, may depend on it.
base=/tmp
[[ -d /dev/shm && -w /dev/shm && $(stat -f -c %T /dev/shm) != "$(stat -f -c %T -- "$first")" ]] &&
  base=/dev/shm
work="$(mktemp -d "$base/app-reproduce-XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
# The tree as it stands, tracked and untracked files alike but none that git ignores (build
# folders, caches, releases), each file dated now as in a fresh checkout, and its .git, so that the
# copy is dated from the same commit. A tree without its history (a source archive) is copied
# without those folders and dated as the first build was, from its changelog.
copy="$work/another/folder/app"
mkdir -p -- "$copy"
if [[ -e $root/.git ]]; then
  (cd -- "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf -) | tar -xmf - -C "$copy"
  cp -a -- "$root/.git" "$copy/.git"
else
  (cd -- "$root" && find . -mindepth 1 -maxdepth 1 ! -name 'build' ! -name 'build-*' \
    ! -name .cache ! -name release -print0 | tar --null -T - -cf -) | tar -xmf - -C "$copy"
fi

# The declared commands, each linked from a folder of their own, which is the second build's PATH.
tools="$work/tools"
mkdir -- "$tools"
mapfile -t declared < <(release_tools "${RELEASE_ARCHITECTURES[@]}")
ensure_packages "${declared[@]}"
for pair in "${declared[@]}"; do
  name="${pair%%=*}"
  ln -sf -- "$(command -v -- "$name")" "$tools/$name"
done
for undeclared in file eu-elfclassify; do
  [[ ! -e $tools/$undeclared ]] || fail "scripts/lib/release.sh names $undeclared"
done

status=0
(
  umask 077
  export LC_ALL=C TZ=Pacific/Kiritimati LANG=C
  unset LANGUAGE APP_SIGNING_KEY APP_RELEASE_ARCHITECTURES
  faketime -f +3d env PATH="$tools" "$copy/scripts/release" "$work/second" -DAPP_WERROR=ON
) >"$work/second.log" 2>&1 || status=$?
if ((status != 0)); then
  fail_with_log "$work/second.log" "FAIL: the second build failed (with a PATH of the \
${#declared[@]} commands that scripts/lib/release.sh names: a command it does not name shows as \
not found above)"
  exit 1
fi
grep -q '^the release is unsigned' -- "$work/second.log" ||
  fail "the second build, without APP_SIGNING_KEY, did not say that the release is unsigned"
[[ ! -e $work/second/SHA256SUMS.asc ]] || fail "the second build signed the release without a key"

mapfile -t files < <(awk '{print $2}' "$first/SHA256SUMS")
files+=(SHA256SUMS)
differ=()
for file in "${files[@]}"; do
  if [[ ! -f $work/second/$file ]]; then
    fail "the second build made no $file"
  elif ! cmp -s -- "$first/$file" "$work/second/$file"; then
    differ+=("$file")
  fi
done
if ((${#differ[@]} > 0)); then
  ensure_packages diffoscope=diffoscope-minimal || true
  for file in "${differ[@]}"; do
    [[ $file != SHA256SUMS ]] || continue
    fail "$file differs between the two builds"
    if command -v diffoscope >/dev/null 2>&1; then
      diffoscope --text - -- "$first/$file" "$work/second/$file" >&2 || true
    else
      echo "(diffoscope could not be installed to show how)" >&2
    fi
  done
  [[ " ${differ[*]} " != *" SHA256SUMS "* ]] || fail "SHA256SUMS differs"
fi

((failures == 0)) || exit 1
echo "${#files[@]} files of the release are byte-identical when built again in another folder," \
  "three days later by the clock, under another umask, locale and time zone, unsigned, with a" \
  "PATH of the ${#declared[@]} commands that scripts/lib/release.sh names"
