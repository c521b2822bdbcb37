#!/usr/bin/env bash
# Proves that a built tree's executable has 64-bit file offsets, inode numbers and times, whatever
# the target's word size, where it is built and where an operator meets it:
#
# - every source of the tool is compiled with _FILE_OFFSET_BITS=64 and _TIME_BITS=64;
# - src/sys/type_widths.cpp, compiled by the tree's compiler for its target, passes with them and,
#   on a 32-bit target, stops the build without them: the guard refuses a narrow target;
# - run (as root, in a mount namespace of its own), the executable installs and removes its
#   completion hook in a home whose .bashrc has an inode number beyond 32 bits (an overlay mount
#   with xino=on numbers a lower layer's files from 2^63 up, as XFS and overlayfs do in earnest)
#   and a date after January 2038. With 32-bit types, stat(2) fails there with EOVERFLOW and the
#   tool sees no shell to install for.
#
# A foreign executable runs through binfmt_misc (scripts/lib/emulation.sh). The run is left out,
# with a line that says so, where the machine lacks root or the overlay; APP_REQUIRE_FACILITIES=1
# makes that a failure.
# Usage: check_type_widths.sh BUILD_DIR
set -euo pipefail

here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)"
guard="$here/../../src/sys/type_widths.cpp"

if [[ ${1:-} == --inside ]]; then
  # In the mount namespace: the executable's run against the wide home.
  exe="$2" work="$3" uid=54990
  # The user must reach its copy of the executable and its home.
  chmod 0755 -- "$work"
  mkdir -p -- "$work/lower" "$work/upper" "$work/merged"
  mount -t tmpfs tmpfs "$work/lower"
  mount -t tmpfs tmpfs "$work/upper"
  mkdir -p -- "$work/lower/home" "$work/upper/data" "$work/upper/work"
  echo "# the user's own" >"$work/lower/home/.bashrc"
  touch -d '2040-01-01 00:00:00 UTC' -- "$work/lower/home/.bashrc"
  chown -R -- "$uid:$uid" "$work/lower/home"
  if ! mount -t overlay overlay -o "lowerdir=$work/lower,upperdir=$work/upper/data,workdir=$work/upper/work,xino=on" \
    "$work/merged" 2>"$work/mount.err"; then
    echo "SKIP: no overlay with xino=on here: $(cat -- "$work/mount.err")"
    exit 3
  fi
  home="$work/merged/home"
  inode="$(stat -c %i -- "$home/.bashrc")"
  # Beyond 2^32 - 1 (bash's arithmetic is 64-bit signed: 2^63 and above read as negative).
  ((inode < 0 || inode > 4294967295)) || {
    echo "SKIP: the overlay numbered the file $inode, within 32 bits"
    exit 3
  }
  cp -- "$exe" "$work/app"
  chmod 0755 -- "$work/app"
  as_user() {
    (cd -- "$home" && env -i HOME="$home" USER=stranger PATH=/usr/bin:/bin LANG=C.UTF-8 \
      setpriv --reuid="$uid" --regid="$uid" --clear-groups -- "$work/app" "$@")
  }
  status=0
  as_user -autocomplete-install >"$work/install.out" 2>&1 || status=$?
  if ((status != 0)) || ! grep -qF "complete -C $work/app app" -- "$home/.bashrc"; then
    echo "FAIL: -autocomplete-install on a .bashrc with inode $inode, dated" \
      "$(stat -c %y -- "$home/.bashrc"), exited $status and left:" >&2
    cat -- "$home/.bashrc" "$work/install.out" >&2
    exit 1
  fi
  status=0
  as_user -autocomplete-uninstall >"$work/uninstall.out" 2>&1 || status=$?
  if ((status != 0)) || [[ $(cat -- "$home/.bashrc") != "# the user's own" ]]; then
    echo "FAIL: -autocomplete-uninstall exited $status and left:" >&2
    cat -- "$home/.bashrc" "$work/uninstall.out" >&2
    exit 1
  fi
  echo "inode $inode"
  exit 0
fi

# shellcheck source=tests/package/lib.sh
source "$here/lib.sh"
take_arguments 1 "BUILD_DIR" "$@"
take_build_files
arch="$(deb_arch_of "$exe")"
bits=64
[[ $(readelf -hW -- "$exe" | sed -n 's/^ *Class: *//p') == ELF64 ]] || bits=32

read_source_commands "$commands"
sources=${#source_files[@]} compiler=""
for ((i = 0; i < sources; i++)); do
  read -ra words <<<"${source_commands[i]}"
  compiler="${words[0]}"
  for flag in -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64; do
    [[ " ${words[*]} " == *" $flag "* ]] || fail "${source_files[i]} is compiled without $flag"
  done
done
((sources > 0)) || fail "no compile command for a source under src/ in $commands"

# The guard, for this target, with the build's definitions and without them.
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
guard_compiles() { "$compiler" -std=c++20 -fsyntax-only "$@" "$guard" 2>"$work/guard.err"; }
guard_compiles -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 ||
  fail "the type guard does not compile for $arch with 64-bit types:"$'\n'"$(cat -- "$work/guard.err")"
if ((bits == 32)); then
  if guard_compiles; then
    fail "the type guard passes on 32-bit $arch without _FILE_OFFSET_BITS and _TIME_BITS"
  else
    for type in off_t ino_t time_t; do
      grep -q "$type is narrower than 64 bits" -- "$work/guard.err" ||
        fail "the type guard does not name $type on 32-bit $arch:"$'\n'"$(cat -- "$work/guard.err")"
    done
  fi
  refused="refuses 32-bit types"
else
  guard_compiles || fail "the type guard fails on 64-bit $arch without the definitions"
  refused="passes with the target's own 64-bit types"
fi

ran=""
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null 2>&1; then
  ran="not run: needs root and setpriv"
else
  status=0
  out="$(unshare --mount --propagation private -- bash "$here/check_type_widths.sh" --inside \
    "$exe" "$work")" || status=$?
  case "$status" in
    0) ran="installs and removes its hook on a .bashrc with ${out} and a 2040 date" ;;
    3) ran="not run: ${out#SKIP: }" ;;
    *) fail "the run on a wide home failed" ;;
  esac
fi
if [[ $ran == "not run"* && ${APP_REQUIRE_FACILITIES:-} == 1 ]]; then
  fail "the executable's run on a wide home was left out: ${ran#not run: }"
fi

((failures == 0)) || exit 1
echo "$arch ($bits-bit): $sources sources compiled with 64-bit offsets, inodes and times;" \
  "the guard $refused; the executable $ran"
