# shellcheck shell=bash
# What the package checks share: a count of failures that lets a check report every fault before
# it ends, the project's version as the configure step recorded it, and the one way they make a
# package. Expected values come from project() and from this machine, never from the packaging
# settings under test.

# shellcheck source=scripts/lib/log.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../../scripts/lib/log.sh"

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

# Sets `exe` and `commands` to the executable and the compile_commands.json of build folder
# `build`, and ends the check when either is missing.
take_build_files() {
  exe="$build/app"
  commands="$build/compile_commands.json"
  local file
  for file in "$exe" "$commands"; do
    [[ -f $file ]] || {
      echo "FAIL: no $file (build the tree first)" >&2
      exit 1
    }
  done
}

# Fills `source_files` and `source_commands` from compile_commands.json $1 with the tool's own
# sources (src/) and their compile commands, one JSON object per source as CMake writes them: a
# "command" line, then a "file" line.
read_source_commands() {
  local lines i
  source_files=() source_commands=()
  mapfile -t lines < <(grep -E '^ *"(command|file)":' -- "$1")
  for ((i = 0; i + 1 < ${#lines[@]}; i++)); do
    [[ ${lines[i]} == *'"command":'* && ${lines[i + 1]} == *'"file":'*'/src/'* ]] || continue
    source_commands+=("${lines[i]#*\"command\": \"}")
    source_files+=("$(sed -E 's/.*"file": *"([^"]*)".*/\1/' <<<"${lines[i + 1]}")")
  done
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

# Prints the Debian name of the architecture the executable $1 is built for (amd64, arm64, armhf,
# i386, ppc64el, s390x, riscv64), read from its ELF header: the machine, the word size, the byte
# order and, for 32-bit ARM, the floating-point ABI. Anything else ends the check.
deb_arch_of() {
  local header machine class data flags arch=""
  header="$(readelf -hW -- "$1")" || exit 2
  machine="$(sed -n 's/^ *Machine: *//p' <<<"$header")"
  class="$(sed -n 's/^ *Class: *//p' <<<"$header")"
  data="$(sed -n 's/^ *Data: *//p' <<<"$header")"
  flags="$(sed -n 's/^ *Flags: *//p' <<<"$header")"
  case "$machine|$class|$data" in
    *X86-64*"|ELF64|"*little*) arch=amd64 ;;
    "AArch64|ELF64|"*little*) arch=arm64 ;;
    "ARM|ELF32|"*little*) [[ $flags == *hard-float* ]] && arch=armhf ;;
    "Intel 80386|ELF32|"*little*) arch=i386 ;;
    "PowerPC64|ELF64|"*little*) arch=ppc64el ;;
    "IBM S/390|ELF64|"*big*) arch=s390x ;;
    "RISC-V|ELF64|"*little*) arch=riscv64 ;;
  esac
  [[ -n $arch ]] || {
    echo "$1: no Debian architecture known for '$machine', $class, $data, flags '$flags'" >&2
    exit 2
  }
  echo "$arch"
}

# Prints the RPM family's name of the architecture of the executable $1 (x86_64, aarch64, armv7hl,
# i686, ppc64le, s390x, riscv64).
rpm_arch_of() {
  local arch
  arch="$(deb_arch_of "$1")" || exit 2
  case "$arch" in
    amd64) echo x86_64 ;;
    arm64) echo aarch64 ;;
    armhf) echo armv7hl ;;
    i386) echo i686 ;;
    ppc64el) echo ppc64le ;;
    *) echo "$arch" ;;
  esac
}

# pack GENERATOR NAME: makes the package of the build folder with cpack's GENERATOR (DEB, RPM) in
# `work`, a scratch folder removed when the check ends, and sets `package` to the file NAME that
# it must have made there; otherwise shows cpack's log and ends the check. cpack writes its staging
# tree and the package under -B, but its install step's manifest lands in the build folder, at a
# path fixed at configure time: that file is put back as it was.
pack() {
  local generator="$1" name="$2" manifest="$build/install_manifest.txt" status=0
  work="$(mktemp -d)"
  trap 'rm -rf -- "$work"' EXIT
  [[ ! -f $manifest ]] || cp -p -- "$manifest" "$work/manifest.saved"
  (cd -- "$work" && cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$work/out") \
    >"$work/cpack.log" 2>&1 || status=$?
  if [[ -f $work/manifest.saved ]]; then
    cp -p -- "$work/manifest.saved" "$manifest"
  else
    rm -f -- "$manifest"
  fi
  if ((status != 0)); then
    fail_with_log "$work/cpack.log" "cpack failed"
    exit 1
  fi
  package="$work/out/$name"
  if [[ ! -f $package ]]; then
    fail_with_log "$work/cpack.log" "no package named $name; cpack made:" "$(ls -- "$work/out")"
    exit 1
  fi
}
