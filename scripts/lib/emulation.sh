#!/usr/bin/env bash
# shellcheck disable=SC2034 # emulation_reason and the other state are read by the caller
# Lets this machine run the executables of the release's other architectures under qemu-user,
# through the kernel's binfmt_misc, for their tests. The registration is machine-wide, so it is made
# with care: nothing is done for an executable that runs already (natively, as an amd64 kernel runs
# i386 ones, or through a handler the machine has), the binfmt_misc file system is mounted only
# when it is not, a handler is registered only when no enabled one for that architecture is there,
# under a name of its own (one per run and architecture: two runs of the tests at once each keep
# their own), and emulation_stop removes exactly what emulation_start added.
#
# Usage: source scripts/lib/emulation.sh
#        emulation_start ARCH EXECUTABLE || ...; ...; emulation_stop
# ARCH is the Debian name of the executable's architecture (arm64, armhf, i386, ppc64el, s390x,
# riscv64).

EMULATION_FS=/proc/sys/fs/binfmt_misc
EMULATION_PREFIX=app-test-
# For each architecture: qemu's name for it, then the ELF header of its executables and which of
# its bits to compare, as qemu's own registrations have them (/usr/share/binfmts/qemu-*). The type
# byte's mask takes both an executable (2) and a position-independent one (3). Debian ships no
# registration for i386 on amd64, whose kernel runs those natively when built to.
declare -A EMULATION_QEMU=(
  [arm64]=aarch64 [armhf]=arm [i386]=i386 [ppc64el]=ppc64le [s390x]=s390x [riscv64]=riscv64
)
declare -A EMULATION_MAGIC=(
  [arm64]='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  [armhf]='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
  [i386]='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  [ppc64el]='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x15\x00'
  [s390x]='\x7f\x45\x4c\x46\x02\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x16'
  [riscv64]='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xf3\x00'
)
declare -A EMULATION_MASK=(
  [arm64]='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  [armhf]='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  [i386]='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  [ppc64el]='\xff\xff\xff\xff\xff\xff\xff\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\x00'
  [s390x]='\xff\xff\xff\xff\xff\xff\xff\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff'
  [riscv64]='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
)

emulation_mounted=false
# The handlers this run registered, by name.
emulation_registered=()
# Why emulation_start could not make the executable run, for the caller to report.
emulation_reason=""
# How the executable runs once emulation_start succeeded: "natively", "through the machine's own
# handler" or "under qemu-user (INTERPRETER)".
emulation_how=""

# emulation_interpreter QEMU_NAME: prints qemu's emulator for that architecture, preferring the
# path Debian's own registration names (it keeps the executable's argv[0], flag P).
emulation_interpreter() {
  local path
  for path in "/usr/libexec/qemu-binfmt/$1-binfmt-P" "/usr/bin/qemu-$1-static"; do
    [[ -x $path ]] && {
      echo "$path"
      return 0
    }
  done
  return 1
}

# emulation_hex MAGIC: the bytes of a \xHH string as binfmt_misc shows a handler's magic.
emulation_hex() {
  local magic="${1//\\x/}"
  echo "$magic"
}

# emulation_handler_present ARCH: true when an enabled handler for ARCH's executables is
# registered other than the ones these tests register.
emulation_handler_present() {
  local entry hex
  hex="$(emulation_hex "${EMULATION_MAGIC[$1]}")"
  for entry in "$EMULATION_FS"/*; do
    [[ -f $entry && $entry != */register && $entry != */status ]] || continue
    [[ ${entry##*/} != "$EMULATION_PREFIX"* ]] || continue
    grep -qx enabled -- "$entry" 2>/dev/null || continue
    grep -q "^magic $hex" -- "$entry" 2>/dev/null && return 0
  done
  return 1
}

# emulation_runs EXECUTABLE: true when EXECUTABLE starts here and answers --version.
emulation_runs() {
  "$1" --version >/dev/null 2>&1
}

# emulation_mount: mounts binfmt_misc where it is not, and checks that it is enabled.
emulation_mount() {
  if [[ ! -e $EMULATION_FS/status ]]; then
    if [[ $(id -u) -ne 0 ]]; then
      emulation_reason="binfmt_misc is not mounted, and mounting it needs root"
      return 1
    fi
    if ! mount -t binfmt_misc binfmt_misc "$EMULATION_FS" 2>/dev/null; then
      emulation_reason="binfmt_misc cannot be mounted on $EMULATION_FS here (a container?)"
      return 1
    fi
    emulation_mounted=true
  fi
  if [[ $(cat -- "$EMULATION_FS/status") != enabled ]]; then
    emulation_reason="binfmt_misc is disabled on this machine ($EMULATION_FS/status)"
    return 1
  fi
}

# emulation_start ARCH EXECUTABLE: makes EXECUTABLE, built for ARCH, run here; returns non-zero,
# with emulation_reason set, when this machine cannot (not root, no binfmt_misc in the kernel,
# mount refused, no qemu for ARCH, or the executable still does not start).
emulation_start() {
  local arch="$1" exe="$2" qemu interpreter flags=F name
  emulation_reason="" emulation_how=""
  if emulation_runs "$exe"; then
    emulation_how="natively"
    [[ $arch == i386 ]] || emulation_how="through the machine's own handler"
    return 0
  fi
  qemu="${EMULATION_QEMU[$arch]:-}"
  if [[ -z $qemu ]]; then
    emulation_reason="no emulator is known for $arch"
    return 1
  fi
  if ! interpreter="$(emulation_interpreter "$qemu")"; then
    emulation_reason="qemu-user-static is not installed (no qemu-$qemu-static)"
    return 1
  fi
  [[ $interpreter == *-binfmt-P ]] && flags=POF
  emulation_mount || {
    emulation_stop
    return 1
  }
  if ! emulation_handler_present "$arch"; then
    name="$EMULATION_PREFIX$qemu-$$"
    if ! printf ':%s:M::%s:%s:%s:%s' "$name" "${EMULATION_MAGIC[$arch]}" \
      "${EMULATION_MASK[$arch]}" "$interpreter" "$flags" >"$EMULATION_FS/register" 2>/dev/null; then
      emulation_reason="registering the $qemu handler in $EMULATION_FS/register was refused"
      emulation_stop
      return 1
    fi
    emulation_registered+=("$name")
  fi
  if ! emulation_runs "$exe"; then
    emulation_reason="$exe does not start even with the $qemu handler ($interpreter)"
    emulation_stop
    return 1
  fi
  emulation_how="under qemu-user ($interpreter)"
}

# emulation_stop: removes the handlers and the mount that emulation_start made, and nothing else.
emulation_stop() {
  local name
  for name in "${emulation_registered[@]}"; do
    [[ ! -e $EMULATION_FS/$name ]] || echo -1 >"$EMULATION_FS/$name" || true
  done
  emulation_registered=()
  # Unmounting drops every handler: not while another run's is there.
  if [[ $emulation_mounted == true ]] &&
    ! compgen -G "$EMULATION_FS/$EMULATION_PREFIX*" >/dev/null; then
    umount "$EMULATION_FS" || true
  fi
  emulation_mounted=false
}

# emulation_exclusions FILE ARCH HOW: prints, as one ctest pattern (empty when none), the cases of
# FILE (tests/e2e/under_emulation.txt) left out for ARCH's executable run HOW ("qemu" or
# "natively"). Each line of FILE is CASE WHERE REASON: a ctest name (* for any run of characters),
# where it is left out ("qemu" for every architecture run under qemu-user, or a list of Debian
# architecture names joined by commas, under qemu or not), and why. A line of another form fails,
# naming it: a case is never left out by a line misread.
emulation_exclusions() {
  local file="$1" arch="$2" how="$3" line number=0 name where reason entry applies patterns=() known
  known=" amd64 arm64 armhf i386 ppc64el s390x riscv64 "
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    read -r name where reason <<<"$line"
    if [[ -z $reason || ! $where =~ ^(qemu|[a-z0-9]+(,[a-z0-9]+)*)$ ]]; then
      echo "$file:$number: not CASE WHERE REASON (WHERE: qemu, or architectures joined" \
        "by commas): $line" >&2
      return 1
    fi
    applies=false
    if [[ $where == qemu ]]; then
      [[ $how != qemu ]] || applies=true
    else
      for entry in ${where//,/ }; do
        [[ $known == *" $entry "* ]] || {
          echo "$file:$number: no architecture '$entry' in the release: $line" >&2
          return 1
        }
        [[ $entry != "$arch" ]] || applies=true
      done
    fi
    [[ $applies == false ]] || patterns+=("^$(sed -e 's/\./\\./g' -e 's/\*/.*/g' <<<"$name")\$")
  done <"$file"
  local IFS='|'
  echo "${patterns[*]}"
}
