#!/usr/bin/env bash
# Proves the hardening of a built tree's executable, for whichever architecture it was built: from
# its ELF headers that it is a static position-independent executable (type DYN, no program
# interpreter, the PIE flag), binds everything at start (BIND_NOW), has its relocations made
# read-only (a GNU_RELRO segment) and a stack that cannot be executed; and from the compile commands
# that every source of the tool was compiled with the stack protector, probed stack growth, checked
# libc calls (_FORTIFY_SOURCE=3 after undefining any other, optimised) and, on x86, control-flow
# protection, which the objects then carry in their property note. hardening-check cannot judge a
# static executable, so this check reads the headers itself.
# Usage: check_hardening.sh BUILD_DIR
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

take_arguments 1 "BUILD_DIR" "$@"
exe="$build/app"
commands="$build/compile_commands.json"
for file in "$exe" "$commands"; do
  [[ -f $file ]] || {
    echo "FAIL: no $file (build the tree first)" >&2
    exit 1
  }
done
arch="$(deb_arch_of "$exe")"

headers="$(readelf -hlWd -- "$exe")"
grep -qE '^ *Type: +DYN ' <<<"$headers" || fail "ELF type is not DYN: $(grep 'Type:' <<<"$headers")"
grep -q 'Requesting program interpreter' <<<"$headers" && fail "the executable has a program interpreter: not static"
grep -qE '\(FLAGS_1\) +Flags:.* PIE' <<<"$headers" || fail "no PIE in FLAGS_1"
grep -qE '\(FLAGS\) +.*BIND_NOW' <<<"$headers" || fail "no BIND_NOW in FLAGS"
grep -qE '\(FLAGS_1\) +Flags:.* NOW' <<<"$headers" || fail "no NOW in FLAGS_1"
grep -qE '^ *GNU_RELRO ' <<<"$headers" || fail "no GNU_RELRO segment"
stack="$(grep -E '^ *GNU_STACK ' <<<"$headers" || true)"
[[ -n $stack ]] || fail "no GNU_STACK segment: the stack would be executable"
[[ $stack =~ ' RW  '|' RW '$ ]] || fail "the stack is not read-write only: $stack"

# The compile commands of the tool's own sources (src/), one JSON object per source, as CMake
# writes them: a "command" line, then a "file" line.
mapfile -t lines < <(grep -E '^ *"(command|file)":' -- "$commands")
sources=0
for ((i = 0; i + 1 < ${#lines[@]}; i++)); do
  [[ ${lines[i]} == *'"command":'* && ${lines[i + 1]} == *'"file":'*'/src/'* ]] || continue
  command="${lines[i]}"
  file="$(sed -E 's/.*"file": *"([^"]*)".*/\1/' <<<"${lines[i + 1]}")"
  sources=$((sources + 1))
  read -ra words <<<"$command"
  wanted=(-fstack-protector-strong -fstack-clash-protection -fPIE)
  [[ $arch != amd64 ]] || wanted+=(-fcf-protection)
  for flag in "${wanted[@]}"; do
    [[ " ${words[*]} " == *" $flag "* ]] || fail "$file is compiled without $flag"
  done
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

# On x86 the compiler marks each object it protected with the IBT and SHSTK properties. The
# executable itself carries no such note: the linker drops it when any object lacks it, and
# Debian's static C and C++ libraries are built without it.
cf_note="not applicable"
if [[ $arch == amd64 ]]; then
  mapfile -t objects < <(find "$build/CMakeFiles/appcore.dir" "$build/CMakeFiles/app.dir" -name '*.o')
  ((${#objects[@]} > 0)) || fail "no object files of the tool under $build/CMakeFiles"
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
echo "$arch: static PIE with BIND_NOW, GNU_RELRO and a non-executable stack; $sources sources" \
  "compiled with the stack protector, stack clash protection and _FORTIFY_SOURCE=3;" \
  "control-flow protection: $cf_note"
