#!/usr/bin/env bash
# Proves the hardening of a built tree's executable, exactly as far as its architecture's
# toolchain goes on Debian 12, from the executable, its objects and its compile commands:
#
#   property                      amd64  arm64  armhf  i386  ppc64el  s390x  riscv64
#   static PIE (image randomised)   yes    yes     -    yes      -       -       -
#   everything bound at start       yes    yes    (1)   yes     (1)     (1)     (1)
#   read-only relocated data        yes    yes    yes   yes     yes     yes     yes
#   non-executable stack            yes    yes    yes   yes     yes     yes     yes
#   stack protector                 yes    yes    yes   yes     yes     yes     yes
#   _FORTIFY_SOURCE=3               yes    yes    yes   yes     yes     yes     yes
#   stack clash: function frames    yes    yes    yes   yes     yes     yes      -  (2)
#   stack clash: alloca and VLAs    yes    yes    yes   yes     yes     yes     yes
#   control-flow protection (CET)   yes     -      -    yes      -       -       -
#
# The four without a static PIE lack its start file (rcrt1.o) in Debian 12's C library: they are
# static executables at a fixed address. (1) Such an executable has no dynamic section and so no
# symbol that could be bound late: the C library applies its few relocations before main. (2) GCC
# 12 probes only dynamic allocations on RISC-V; a function's own frame is not probed.
#
# From the ELF headers: the type (DYN with the PIE flag and no program interpreter for a static
# PIE, EXEC and no dynamic section otherwise), BIND_NOW, a GNU_RELRO segment and a read-write
# stack. From the compile commands: every source of the tool compiled with the stack protector,
# probed stack growth, checked libc calls (_FORTIFY_SOURCE=3 after undefining any other,
# optimised), -fPIE for a static PIE and, on x86, -fcf-protection. From the objects: that they call
# the protector's and the checked calls' failure paths, and on x86 carry the IBT and SHSTK
# properties. From the compiler the build used: whether -fstack-clash-protection probes a large
# frame and an alloca, which the table must say. A property the table denies an architecture must
# be absent too, so that a toolchain that gains it shows here. hardening-check cannot judge a
# static executable, so this check reads the headers itself.
# Usage: check_hardening.sh BUILD_DIR
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

take_arguments 1 "BUILD_DIR" "$@"
take_build_files
arch="$(deb_arch_of "$exe")"

# The table above, by architecture.
static_pie=false cet=false frame_probes=true
case "$arch" in
  amd64 | i386) static_pie=true cet=true ;;
  arm64) static_pie=true ;;
  riscv64) frame_probes=false ;;
esac

headers="$(readelf -hlWd -- "$exe")"
grep -q 'Requesting program interpreter' <<<"$headers" && fail "the executable has a program interpreter: not static"
if [[ $static_pie == true ]]; then
  grep -qE '^ *Type: +DYN ' <<<"$headers" || fail "ELF type is not DYN: $(grep 'Type:' <<<"$headers")"
  grep -qE '\(FLAGS_1\) +Flags:.* PIE' <<<"$headers" || fail "no PIE in FLAGS_1"
  grep -qE '\(FLAGS\) +.*BIND_NOW' <<<"$headers" || fail "no BIND_NOW in FLAGS"
  grep -qE '\(FLAGS_1\) +Flags:.* NOW' <<<"$headers" || fail "no NOW in FLAGS_1"
  layout="static PIE with BIND_NOW"
else
  grep -qE '^ *Type: +EXEC ' <<<"$headers" ||
    fail "ELF type is not EXEC, as a static executable without rcrt1.o is: $(grep 'Type:' <<<"$headers")"
  grep -q 'There is no dynamic section' <<<"$headers" ||
    fail "the static executable has a dynamic section: something could be bound late"
  layout="static executable at a fixed address (no rcrt1.o for $arch), no dynamic section"
fi
grep -qE '^ *GNU_RELRO ' <<<"$headers" || fail "no GNU_RELRO segment"
stack="$(grep -E '^ *GNU_STACK ' <<<"$headers" || true)"
[[ -n $stack ]] || fail "no GNU_STACK segment: the stack would be executable"
[[ $stack =~ ' RW  '|' RW '$ ]] || fail "the stack is not read-write only: $stack"

read_source_commands "$commands"
sources=${#source_files[@]} compiler=""
for ((i = 0; i < sources; i++)); do
  file="${source_files[i]}"
  read -ra words <<<"${source_commands[i]}"
  compiler="${words[0]}"
  wanted=(-fstack-protector-strong -fstack-clash-protection)
  [[ $static_pie == false ]] || wanted+=(-fPIE)
  [[ $cet == false ]] || wanted+=(-fcf-protection)
  for flag in "${wanted[@]}"; do
    [[ " ${words[*]} " == *" $flag "* ]] || fail "$file is compiled without $flag"
  done
  [[ $cet == true || " ${words[*]} " != *" -fcf-protection "* ]] ||
    fail "$file is compiled with -fcf-protection, which $arch does not have"
  # The preprocessor reads the driver's -D and -U words first, then the -Wp words in their order:
  # the last -Wp word that names _FORTIFY_SOURCE decides, and it must undo a distribution's own
  # definition before it makes its own.
  fortify="" optimise=""
  for word in "${words[@]}"; do
    case "$word" in
      -Wp,*_FORTIFY_SOURCE*) fortify="$word" ;;
      -O*) optimise="$word" ;;
    esac
  done
  [[ $fortify == -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3 ]] ||
    fail "$file: the last -Wp word on _FORTIFY_SOURCE is '$fortify', not -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3"
  [[ -n $optimise && $optimise != -O0 ]] || fail "$file is not optimised ($optimise): fortify does nothing"
done
((sources > 0)) || fail "no compile command for a source under src/ in $commands"

mapfile -t objects < <(find "$build/CMakeFiles/appcore.dir" "$build/CMakeFiles/app.dir" -name '*.o')
((${#objects[@]} > 0)) || fail "no object files of the tool under $build/CMakeFiles"

# The protector and the checked calls as they landed in the objects: a protected function calls
# __stack_chk_fail when its canary is gone, a checked call is made to __NAME_chk.
undefined="$(readelf -sW -- "${objects[@]}" 2>/dev/null | awk '$7 == "UND" {print $8}')"
# (32-bit x86 position-independent code calls a local alias, __stack_chk_fail_local.)
grep -qE '^__stack_chk_fail(_local)?$' <<<"$undefined" ||
  fail "no object of the tool calls __stack_chk_fail"
checked="$(grep -E '^__[a-z0-9_]+_chk$' <<<"$undefined" | grep -vx '__stack_chk_fail' | sort -u |
  paste -sd ' ' || true)"
[[ -n $checked ]] || fail "no object of the tool makes a checked libc call (__*_chk)"

# What -fstack-clash-protection does with this compiler: a function whose frame is larger than a
# page must touch each page on the way down, and so must an alloca; the probes change the code.
probe="$(mktemp -d)"
trap 'rm -rf -- "$probe"' EXIT
printf '%s\n' 'void Use(char*);' 'void Frame() { char b[200000]; Use(b); }' \
  'void Dynamic(unsigned long n) { Use(static_cast<char*>(__builtin_alloca(n))); }' >"$probe/probe.cpp"
probes() { # FUNCTION: whether -fstack-clash-protection changes its code
  if ! "$compiler" -O2 -S -o "$probe/on.s" -fstack-clash-protection "$probe/probe.cpp" ||
    ! "$compiler" -O2 -S -o "$probe/off.s" -fno-stack-clash-protection "$probe/probe.cpp"; then
    fail "$compiler cannot compile the stack clash probe"
    return 1
  fi
  sed -n "/^_Z[0-9]*$1/,/\.cfi_endproc/p" "$probe/on.s" >"$probe/on.$1"
  sed -n "/^_Z[0-9]*$1/,/\.cfi_endproc/p" "$probe/off.s" >"$probe/off.$1"
  [[ -s $probe/on.$1 && -s $probe/off.$1 ]] || {
    fail "no function $1 in the probe's assembly"
    return 1
  }
  ! cmp -s -- "$probe/on.$1" "$probe/off.$1"
}
clash="function frames and dynamic allocations probed"
probes Dynamic || fail "$compiler does not probe an alloca under -fstack-clash-protection"
if [[ $frame_probes == true ]]; then
  probes Frame || fail "$compiler does not probe a large frame under -fstack-clash-protection"
else
  ! probes Frame ||
    fail "$compiler probes a large frame on $arch now: the table in this check says it does not"
  clash="dynamic allocations probed, function frames not (the compiler has no frame probes for $arch)"
fi

# On x86 the compiler marks each object it protected with the IBT and SHSTK properties. The
# executable itself carries no such note: the linker drops it when any object lacks it, and
# Debian's static C and C++ libraries are built without it.
cf_note="not on $arch"
if [[ $cet == true ]]; then
  for object in "${objects[@]}"; do
    readelf -nW -- "$object" | grep -qE 'x86 feature: IBT, SHSTK' ||
      fail "$object carries no IBT and SHSTK property"
  done
  cf_note="IBT and SHSTK in all ${#objects[@]} objects"
  readelf -nW -- "$exe" | grep -qE 'x86 feature:.*IBT' && cf_note+=", and in the executable"
fi

if ((failures > 0)); then
  echo "$failures hardening check(s) failed for $exe" >&2
  exit 1
fi
echo "$arch: $layout, GNU_RELRO and a non-executable stack; $sources sources compiled with the" \
  "stack protector, stack clash protection and _FORTIFY_SOURCE=3 (checked calls: $checked);" \
  "stack clash: $clash; control-flow protection: $cf_note"
