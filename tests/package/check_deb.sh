#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, then checks it the way a user
# meets it: its control fields, its contents, the unpacked executable and the manual page, and,
# for the release build's static executable, lintian's verdict.
# Usage: check_deb.sh BUILD_DIR
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

take_arguments 1 "BUILD_DIR" "$@"

version="$(project_version "$build")"
arch="$(deb_arch_of "$build/app")"

pack DEB "app_${version}_${arch}.deb"
deb="$package"

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local name="$1" expected="$2" actual
  actual="$(field "$name")"
  [[ $actual == "$expected" ]] || fail "$name is '$actual', expected '$expected'"
}
expect_field Package app
expect_field Version "$version"
expect_field Architecture "$arch"
# bash runs every Helm line, but it is essential on Debian; the release executable is static.
expect_field Depends ""
[[ -n $(field Maintainer) ]] || fail "no Maintainer field"
[[ $(field Section) =~ ^(admin|utils)$ ]] || fail "Section is '$(field Section)'"
# Helm is no Debian package, so the description is the only place that tells of it.
description="$(field Description)"
[[ $description == *helm*PATH* ]] || fail "the description does not say that helm must be on PATH: $description"

# Installed-Size from the files alone, as dpkg-gencontrol counts (a regular file's size in KiB
# rounded up, one for anything else): a figure that also counted folders as the staging file system
# sizes them would differ between two builds of the same files.
expected_size="$(dpkg-deb -c "$deb" | awk '{ n += ($1 ~ /^-/) ? int(($3 + 1023) / 1024) : 1 } END { print n }')"
expect_field Installed-Size "$expected_size"

root="$work/root"
dpkg -x "$deb" "$root"
# The release build links the executable statically; the sanitizer build cannot. A static
# executable has no program interpreter to load it.
static=true
readelf -lW -- "$root/usr/bin/app" | grep -q 'Requesting program interpreter' && static=false
# Stripped by the strip of the executable's own architecture (a cross one for the other six).
readelf -SW -- "$root/usr/bin/app" | grep -q ' \.symtab ' && fail "the packaged executable is not stripped"

# Exactly the executable, the page, the changelog and copyright Debian asks for, each shell's
# completion file in its system folder, and the override that explains the static executable to
# lintian, owned by root, with the usual modes.
listing="$(dpkg-deb -c "$deb")"
files="$(awk '$1 !~ /^d/ {print $1, $2, $6}' <<<"$listing" | sort)"
# The page is installed compressed when the build found gzip, else as it is.
man_name=app.1
grep -q '/app\.1\.gz$' <<<"$files" && man_name=app.1.gz
expected_files="$(
  printf '%s\n' \
    "-rw-r--r-- root/root ./usr/share/man/man1/$man_name" \
    "-rw-r--r-- root/root ./usr/share/doc/app/changelog.gz" \
    "-rw-r--r-- root/root ./usr/share/doc/app/copyright" \
    "-rwxr-xr-x root/root ./usr/bin/app" \
    "-rw-r--r-- root/root ./usr/share/bash-completion/completions/app" \
    "-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_app" \
    "-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/app.fish"
  [[ $static == false ]] || echo "-rw-r--r-- root/root ./usr/share/lintian/overrides/app"
)"
expected_files="$(sort <<<"$expected_files")"
[[ $files == "$expected_files" ]] ||
  fail "package contents differ; expected:"$'\n'"$expected_files"$'\n'"actual:"$'\n'"$files"

# --version writes "<version>\n" to standard error and nothing to standard output.
status=0
"$root/usr/bin/app" --version >"$work/version.out" 2>"$work/version.err" || status=$?
((status == 0)) || fail "app --version exited with $status"
[[ ! -s $work/version.out ]] || fail "app --version wrote to standard output: $(cat -- "$work/version.out")"
printf '%s\n' "$version" | cmp -s - "$work/version.err" ||
  fail "app --version wrote '$(cat -- "$work/version.err")' to standard error, expected '$version'"

# Debian's gzip -9n: no file name and no time stamp in the header, so builds repeat byte for byte.
expect_gzip_n() {
  local file="$1" header
  gzip -t -- "$file" || fail "$(basename -- "$file") is not a sound gzip file"
  header="$(od -An -tx1 -N8 -- "$file" | tr -d ' \n')"
  [[ $header == 1f8b080000000000 ]] ||
    fail "$(basename -- "$file") has a name or time in its gzip header: $header"
}

page="$root/usr/share/man/man1/$man_name"
[[ $man_name != *.gz ]] || expect_gzip_n "$page"

changelog="$root/usr/share/doc/app/changelog.gz"
if [[ -f $changelog ]]; then
  expect_gzip_n "$changelog"
  top="$(gzip -dc -- "$changelog" | sed -n 1p)"
  [[ $top == "app ($version) "* ]] || fail "the changelog's latest entry is not $version: $top"
fi

# Rendered by man-db as a user would read it. Not on a terminal, man strips bold and underline
# unless told to keep them; the seccomp sandbox of its filters is off since some container
# runtimes refuse it. --warnings makes troff report broken macros, which must not happen.
status=0
env -u MAN_KEEP_FORMATTING MAN_DISABLE_SECCOMP=1 MANPAGER=cat MANWIDTH=80 LC_ALL=C.UTF-8 \
  man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err" || status=$?
((status == 0)) || fail "man -l exited with $status: $(cat -- "$work/page.err")"
[[ ! -s $work/page.err ]] || fail "man -l reported: $(cat -- "$work/page.err")"
[[ -s $work/page.txt ]] || fail "man -l rendered nothing"
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "THE DIALOGUE" "EXIT STATUS" \
  ENVIRONMENT FILES NOTES "SEE ALSO"; do
  grep -qx -- "$heading" "$work/page.txt" || fail "the page has no $heading section"
done
grep -qE '^ +app +- +install +and +upgrade' "$work/page.txt" || fail "the NAME line is missing"
grep -qE "^app $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +APP\(1\)\$" "$work/page.txt" ||
  fail "the page footer does not name app $version"

# lintian judges the release package as Debian would; its exit status is the verdict. The
# sanitizer build's executable is linked dynamically and is never released, so it is left out.
if [[ $static == true ]]; then
  if ! command -v lintian >/dev/null 2>&1; then
    fail "lintian is not installed (scripts/test installs it)"
  elif ! lintian --fail-on error,warning -- "$deb" >"$work/lintian.out" 2>&1; then
    fail "lintian rejects the package:"$'\n'"$(cat -- "$work/lintian.out")"
  fi
fi

if ((failures > 0)); then
  echo "$failures check(s) failed for $(basename -- "$deb")" >&2
  exit 1
fi
lintian_verdict="lintian passes it"
[[ $static == true ]] || lintian_verdict="lintian left out: the executable is linked dynamically"
echo "$(basename -- "$deb"): fields, contents, app --version and man page all as expected;" \
  "$lintian_verdict"
