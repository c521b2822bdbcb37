#!/usr/bin/env bash
# Builds the RPM from a configured and built tree and checks it as that family's tools see it: its
# header, its file list against what it must hold, its changelog, the unpacked executable, and
# rpmlint's verdict with the project's rpmlintrc (every filter there has its reason beside it).
# Usage: check_rpm.sh BUILD_DIR RPMLINTRC
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

take_arguments 2 "BUILD_DIR RPMLINTRC" "$@"
rpmlintrc="$2"
for command in cpack rpmbuild rpm rpm2cpio cpio rpmlint; do
  command -v "$command" >/dev/null 2>&1 || {
    echo "FAIL: $command is not installed (scripts/test installs it)" >&2
    exit 1
  }
done

version="$(project_version "$build")"
arch="$(rpm_arch_of "$build/app")"

pack RPM "app-$version-1.$arch.rpm"
rpm_file="$package"

query() { rpm -qp --queryformat "$1" -- "$rpm_file" 2>/dev/null; }
[[ $(query '%{NAME} %{VERSION} %{RELEASE}') == "app $version 1" ]] ||
  fail "name, version and release are '$(query '%{NAME} %{VERSION} %{RELEASE}')'"
[[ $(query '%{ARCH}') == "$arch" ]] || fail "the architecture is '$(query '%{ARCH}')', expected '$arch'"
[[ $(query '%{LICENSE}') == Apache-2.0 ]] || fail "License is '$(query '%{LICENSE}')'"
[[ $(query '%{SUMMARY}') == [A-Z]* ]] || fail "the summary is not capitalised: $(query '%{SUMMARY}')"
[[ -n $(query '%{PACKAGER}') && $(query '%{PACKAGER}') != '(none)' ]] || fail "no Packager tag"
[[ $(query '%{DESCRIPTION}') == *helm*PATH* ]] || fail "the description does not say that helm must be on PATH"
changelog="$(rpm -qp --changelog -- "$rpm_file" 2>/dev/null)"
[[ $changelog == *" - $version-1"* ]] || fail "the changelog has no entry for $version-1:"$'\n'"$changelog"

# Exactly these files and no folder that belongs to the filesystem or a shell's package: the
# executable, the page, the licence, and each shell's completion file where that family keeps it.
files="$(rpm -qlp -- "$rpm_file" 2>/dev/null | sort)"
man_name=app.1
grep -q '/app\.1\.gz$' <<<"$files" && man_name=app.1.gz
expected="$(printf '%s\n' /usr/bin/app "/usr/share/man/man1/$man_name" \
  /usr/share/licenses/app /usr/share/licenses/app/LICENSE \
  /usr/share/bash-completion/completions/app /usr/share/zsh/site-functions/_app \
  /usr/share/fish/vendor_completions.d/app.fish | sort)"
[[ $files == "$expected" ]] ||
  fail "package contents differ; expected:"$'\n'"$expected"$'\n'"actual:"$'\n'"$files"
modes="$(rpm -qp --queryformat '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' \
  -- "$rpm_file" 2>/dev/null)"
grep -qx -- '-rwxr-xr-x root/root /usr/bin/app' <<<"$modes" || fail "/usr/bin/app is not 0755 root/root:"$'\n'"$modes"

# The executable inside answers --version on standard error.
mkdir -p -- "$work/root"
(cd -- "$work/root" && rpm2cpio "$rpm_file" | cpio -idm --quiet)
printf '%s\n' "$version" | cmp -s - <("$work/root/usr/bin/app" --version 2>&1) ||
  fail "the packaged app --version does not print $version"
readelf -SW -- "$work/root/usr/bin/app" | grep -q ' \.symtab ' && fail "the packaged executable is not stripped"
[[ $(head -n 1 -- "$work/root/usr/share/zsh/site-functions/_app") == '#compdef app' ]] ||
  fail "the zsh completion file does not start with #compdef app"

# The same filters for every architecture. One of them is for a static executable at a fixed
# address, which the architectures with a static PIE do not have: there rpmlint would report it
# unused. The others use every filter, so a filter gone stale is still reported by them.
unused=()
readelf -hW -- "$work/root/usr/bin/app" | grep -qE '^ *Type: +DYN ' && unused=(--ignore-unused-rpmlintrc)
if ! rpmlint "${unused[@]}" -r "$rpmlintrc" -- "$rpm_file" >"$work/rpmlint.out" 2>&1; then
  fail "rpmlint rejects the package:"$'\n'"$(cat -- "$work/rpmlint.out")"
elif grep -qE '[1-9][0-9]* (errors|warnings)|: [EW]: ' "$work/rpmlint.out"; then
  fail "rpmlint reports errors or warnings:"$'\n'"$(cat -- "$work/rpmlint.out")"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed for $(basename -- "$rpm_file")" >&2
  exit 1
fi
echo "$(basename -- "$rpm_file"): header, contents, changelog, app --version as expected;" \
  "rpmlint: $(tail -n 1 -- "$work/rpmlint.out")"
