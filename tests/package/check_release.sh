#!/usr/bin/env bash
# Checks a release folder as a whole, as scripts/release leaves it: for each of the seven
# architectures a Debian package, an RPM and an archive under the names each family gives that
# architecture, a BUILDINFO that names the packages this machine builds the release with at their
# versions now, SHA256SUMS covering exactly those files and passing `sha256sum -c`, and in each
# architecture's three files the same executable, byte for byte, built for that architecture
# (from its ELF header). Packaging must not change the executable: what the build stripped is what
# every file ships, whatever tools the build machine had. Prints each file with its size.
# Usage: check_release.sh RELEASE_DIR
set -euo pipefail

here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/package/lib.sh
source "$here/lib.sh"
# shellcheck source=scripts/lib/packages.sh
source "$here/../../scripts/lib/packages.sh"
# shellcheck source=scripts/lib/release.sh
source "$here/../../scripts/lib/release.sh"

if (($# != 1)); then
  echo "usage: $0 RELEASE_DIR" >&2
  exit 2
fi
release="$(cd -- "$1" && pwd)"
version="$(sed -n 's/^project(app VERSION \([0-9.]*\) .*/\1/p' "$here/../../CMakeLists.txt")"
[[ -n $version ]] || {
  echo "no version in project() of CMakeLists.txt" >&2
  exit 2
}

# The RPM family's name of each architecture.
declare -A rpm_name=([amd64]=x86_64 [arm64]=aarch64 [armhf]=armv7hl [i386]=i686
  [ppc64el]=ppc64le [s390x]=s390x [riscv64]=riscv64)

expected=()
for arch in "${RELEASE_ARCHITECTURES[@]}"; do
  expected+=("app_${version}_$arch.deb" "app-$version-1.${rpm_name[$arch]}.rpm"
    "app-$version-linux-$arch.tar.gz")
done
expected+=(BUILDINFO)
listed="$(awk '{print $2}' "$release/SHA256SUMS" | sort)"
[[ $listed == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
  fail "SHA256SUMS lists other files than the release's 22:"$'\n'"$listed"
present="$(cd -- "$release" && find . -maxdepth 1 -type f \( -name 'app_*.deb' -o -name 'app-*.rpm' \
  -o -name 'app-*-linux-*.tar.gz' -o -name BUILDINFO \) -printf '%f\n' | sort)"
[[ $present == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
  fail "the folder holds other files than the release's 22:"$'\n'"$present"
(cd -- "$release" && sha256sum --quiet -c SHA256SUMS) >&2 || fail "sha256sum -c SHA256SUMS fails"
# What built the release, as this machine has it: the compiler and C library of every architecture
# among it.
if [[ -f $release/BUILDINFO ]]; then
  buildinfo_now="$(release_buildinfo "${RELEASE_ARCHITECTURES[@]}")"
  [[ $(cat -- "$release/BUILDINFO") == "$buildinfo_now" ]] ||
    fail "BUILDINFO is not what this machine builds with:"$'\n'"$(diff -- "$release/BUILDINFO" \
      <(printf '%s\n' "$buildinfo_now") || true)"
  required=(libc6-dev g++-12)
  for arch in "${RELEASE_ARCHITECTURES[@]}"; do
    [[ $arch == amd64 ]] || required+=("libc6-dev-$arch-cross" "g++-12-${RELEASE_TRIPLET[$arch]}")
  done
  for package in "${required[@]}"; do
    grep -q "^$package [^ ]" -- "$release/BUILDINFO" || fail "BUILDINFO names no $package"
  done
fi

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
report=()
for arch in "${RELEASE_ARCHITECTURES[@]}"; do
  deb="$release/app_${version}_$arch.deb"
  rpm_file="$release/app-$version-1.${rpm_name[$arch]}.rpm"
  archive="$release/app-$version-linux-$arch.tar.gz"
  [[ -f $deb && -f $rpm_file && -f $archive ]] || continue
  mkdir -p -- "$work/$arch/rpm"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/app >"$work/$arch/deb.app"
  (cd -- "$work/$arch/rpm" && rpm2cpio "$rpm_file" | cpio -idm --quiet ./usr/bin/app)
  tar -xzOf "$archive" "app-$version-linux-$arch/app" >"$work/$arch/archive.app"
  cmp -s -- "$work/$arch/deb.app" "$work/$arch/rpm/usr/bin/app" ||
    fail "$arch: the executable in $(basename -- "$rpm_file") differs from the one in $(basename -- "$deb")"
  cmp -s -- "$work/$arch/deb.app" "$work/$arch/archive.app" ||
    fail "$arch: the executable in $(basename -- "$archive") differs from the one in $(basename -- "$deb")"
  built="$(deb_arch_of "$work/$arch/deb.app")"
  [[ $built == "$arch" ]] || fail "the $arch files hold an executable built for $built"
  report+=("$(printf '%-8s executable %9d bytes, same in all three | %-28s %8d | %-28s %8d | %-32s %8d' \
    "$arch" "$(stat -c %s -- "$work/$arch/deb.app")" \
    "$(basename -- "$deb")" "$(stat -c %s -- "$deb")" \
    "$(basename -- "$rpm_file")" "$(stat -c %s -- "$rpm_file")" \
    "$(basename -- "$archive")" "$(stat -c %s -- "$archive")")")
done

((failures == 0)) || exit 1
printf '%s\n' "${report[@]}"
signed="unsigned"
[[ ! -f $release/SHA256SUMS.asc ]] || signed="signed (SHA256SUMS.asc)"
echo "the release's 22 files check against SHA256SUMS, $signed; each architecture's executable" \
  "is the same bytes in its .deb, .rpm and archive; BUILDINFO names the $(wc -l <"$release/BUILDINFO")" \
  "packages that built it"
