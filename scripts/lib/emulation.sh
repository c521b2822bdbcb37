#!/usr/bin/env bash
# shellcheck disable=SC2034 # emulation_reason and the other state are read by the caller
# Lets this machine run arm64 executables under qemu-user, through the kernel's binfmt_misc, for
# the tests of the arm64 build. The registration is machine-wide, so it is made with care: the
# binfmt_misc file system is mounted only when it is not, the aarch64 handler is registered only
# when no enabled handler for aarch64 executables is there already, under a name of its own (one
# per run: two runs of the tests at once each keep their own), and emulation_stop removes exactly
# what emulation_start added.
#
# Usage: source scripts/lib/emulation.sh; emulation_start || ...; ...; emulation_stop

EMULATION_FS=/proc/sys/fs/binfmt_misc
EMULATION_PREFIX=app-test-aarch64-
EMULATION_NAME="$EMULATION_PREFIX$$"
# The ELF header of a 64-bit little-endian aarch64 executable, and which of its bits to compare:
# those of qemu's own registration.
EMULATION_MAGIC='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
EMULATION_MASK='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# As binfmt_misc shows a handler's magic: the same bytes in hex.
EMULATION_MAGIC_HEX=7f454c460201010000000000000000000200b700

emulation_mounted=false
emulation_registered=false
# Why emulation_start could not make arm64 executables run, for the caller to report.
emulation_reason=""

# emulation_interpreter: prints qemu's aarch64 emulator, preferring the path Debian's own
# registration names (it keeps the executable's argv[0], flag P).
emulation_interpreter() {
  local path
  for path in /usr/libexec/qemu-binfmt/aarch64-binfmt-P /usr/bin/qemu-aarch64-static; do
    [[ -x $path ]] && {
      echo "$path"
      return 0
    }
  done
  return 1
}

# emulation_handler_present: true when an enabled handler for aarch64 executables is registered
# other than the ones these tests register.
emulation_handler_present() {
  local entry
  for entry in "$EMULATION_FS"/*; do
    [[ -f $entry && $entry != */register && $entry != */status ]] || continue
    [[ ${entry##*/} != "$EMULATION_PREFIX"* ]] || continue
    grep -qx enabled -- "$entry" 2>/dev/null || continue
    grep -q "^magic $EMULATION_MAGIC_HEX" -- "$entry" 2>/dev/null && return 0
  done
  return 1
}

# emulation_start: makes aarch64 executables run here; returns non-zero, with emulation_reason
# set, when this machine cannot (not root, no binfmt_misc in the kernel, mount refused, no qemu).
emulation_start() {
  local interpreter flags=F
  if ! interpreter="$(emulation_interpreter)"; then
    emulation_reason="qemu-user-static is not installed"
    return 1
  fi
  [[ $interpreter == *-binfmt-P ]] && flags=POF
  if [[ ! -e $EMULATION_FS/status ]]; then
    if [[ $(id -u) -ne 0 ]]; then
      emulation_reason="binfmt_misc is not mounted, and mounting it needs root"
      return 1
    fi
    if ! mount -t binfmt_misc binfmt_misc "$EMULATION_FS" 2>/dev/null; then
      emulation_reason="binfmt_misc cannot be mounted on $EMULATION_FS here (a container without it?)"
      return 1
    fi
    emulation_mounted=true
  fi
  if [[ $(cat -- "$EMULATION_FS/status") != enabled ]]; then
    emulation_reason="binfmt_misc is disabled on this machine ($EMULATION_FS/status)"
    emulation_stop
    return 1
  fi
  if ! emulation_handler_present; then
    if ! printf ':%s:M::%s:%s:%s:%s' "$EMULATION_NAME" "$EMULATION_MAGIC" "$EMULATION_MASK" \
      "$interpreter" "$flags" >"$EMULATION_FS/register" 2>/dev/null; then
      emulation_reason="registering the aarch64 handler in $EMULATION_FS/register was refused"
      emulation_stop
      return 1
    fi
    emulation_registered=true
  fi
  return 0
}

# emulation_stop: removes the handler and the mount that emulation_start made, and nothing else.
emulation_stop() {
  if [[ $emulation_registered == true && -e $EMULATION_FS/$EMULATION_NAME ]]; then
    echo -1 >"$EMULATION_FS/$EMULATION_NAME" || true
  fi
  emulation_registered=false
  # Unmounting drops every handler: not while another run's is there.
  if [[ $emulation_mounted == true ]] && ! compgen -G "$EMULATION_FS/$EMULATION_PREFIX*" >/dev/null; then
    umount "$EMULATION_FS" || true
  fi
  emulation_mounted=false
}
