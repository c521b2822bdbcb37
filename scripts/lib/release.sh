# shellcheck shell=bash
# shellcheck disable=SC2034 # the tables are read by the scripts that source this file
# What a release is made of and with: its architectures, each with the cross compiler that builds
# it, and every command the build of a release runs. scripts/release installs exactly these and
# uses nothing else; the rebuild check (tests/package/check_reproducible.sh) builds a second time
# with a PATH that holds these commands alone, so that a tool the list does not name, such as
# `file`, cannot reach the release's bytes unseen.
#
# Usage: source scripts/lib/release.sh; release_tools ARCH... ; echo "${RELEASE_ARCHITECTURES[@]}"

# The architectures, in the order of the release, by their Debian names; amd64 is the build
# machine's own.
RELEASE_ARCHITECTURES=(amd64 arm64 armhf i386 ppc64el s390x riscv64)
# The GNU triplet of Debian's cross compiler for each (cmake/toolchains/TRIPLET.cmake).
declare -A RELEASE_TRIPLET=(
  [arm64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf [i386]=i686-linux-gnu
  [ppc64el]=powerpc64le-linux-gnu [s390x]=s390x-linux-gnu [riscv64]=riscv64-linux-gnu
)

# Every command the release's build runs, as COMMAND=PACKAGE (scripts/lib/packages.sh), as strace
# shows them run: the scripts' own (id only to install what is missing), CMake's, Ninja's and
# CPack's, the compiler's (g++ finds its assembler and linker on PATH; a cross g++ its linker, by
# the triplet's name), rpmbuild's (diff compares the packaged files with the staged ones), and
# those of cmake/*.cmake (git, else date, for the release's date; tar, gzip, ar, find and touch for
# the files).
RELEASE_COMMON_TOOLS=(
  bash=bash
  cat=coreutils cp=coreutils mkdir=coreutils mv=coreutils rm=coreutils touch=coreutils
  date=coreutils dirname=coreutils mktemp=coreutils id=coreutils sha256sum=coreutils
  sort=coreutils uname=coreutils
  sed=sed find=findutils diff=diffutils tar=tar gzip=gzip
  git=git
  cpack=cmake rpmbuild=rpm
  as=binutils ld=binutils strip=binutils ar=binutils ranlib=binutils
)

# release_tools ARCH...: prints the COMMAND=PACKAGE words for building ARCH..., one per line.
release_tools() {
  local arch triplet
  # The build tools of scripts/lib/packages.sh, which whoever calls this has sourced.
  printf '%s\n' "${BUILD_TOOLS[@]}" "${RELEASE_COMMON_TOOLS[@]}"
  for arch in "$@"; do
    [[ $arch != amd64 ]] || continue
    triplet="${RELEASE_TRIPLET[$arch]:?no cross compiler known for $arch}"
    printf '%s\n' "$triplet-g++=g++-$triplet"
    printf "$triplet-%s=binutils-$triplet\n" ld strip ar ranlib
  done
}

# release_architectures_valid ARCH...: true when every ARCH is one of the release's; otherwise
# names the first that is not, on standard error.
release_architectures_valid() {
  local arch
  for arch in "$@"; do
    [[ " ${RELEASE_ARCHITECTURES[*]} " == *" $arch "* ]] || {
      echo "no release architecture '$arch' (the release's: ${RELEASE_ARCHITECTURES[*]})" >&2
      return 1
    }
  done
}
