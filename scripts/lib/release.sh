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
# the files), and those that list what built the release (release_buildinfo below).
RELEASE_COMMON_TOOLS=(
  bash=bash
  cat=coreutils cp=coreutils mkdir=coreutils mv=coreutils rm=coreutils touch=coreutils
  date=coreutils dirname=coreutils mktemp=coreutils id=coreutils sha256sum=coreutils
  sort=coreutils uname=coreutils
  sed=sed find=findutils diff=diffutils tar=tar gzip=gzip
  dpkg-query=dpkg ldd=libc-bin readlink=coreutils tr=coreutils grep=grep xargs=findutils awk=mawk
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

# release_owners PATH...: adds the packages that own each PATH to the caller's `packages` and
# marks each PATH found in the caller's `owned`, from one query for all ("PACKAGE[, PACKAGE...]:
# PATH" each, beside the lines of diversions).
release_owners() {
  local line
  while IFS= read -r line; do
    [[ $line != "diversion by "* ]] || continue
    owned["${line#*: }"]=1
    packages+=("${line%%:*}")
  done < <(dpkg-query -S -- "$@" 2>/dev/null || true)
}

# release_buildinfo ARCH...: prints, sorted, "PACKAGE VERSION" for each Debian package whose
# version can reach the bytes of the release of ARCH...: those that own each compiler's programs
# (its driver, cc1plus, assembler, linker, strip and ar), the C and C++ libraries and kernel
# headers each executable is built from, and the programs that write the packages and archives
# (cpack, rpmbuild, tar, gzip), with the shared libraries that all of these load (compressors,
# archive writers). The executables are static, so a point release of Debian 12 that brings a new
# C library brings new bytes: a rebuild matches only with these versions. What only runs the build
# (bash, coreutils, git) is left out: it reaches no byte.
release_buildinfo() {
  local arch cxx triplet file path line program
  local -a packages=() programs=(cpack rpmbuild tar gzip) paths=() missing=()
  for arch in "$@"; do
    triplet=""
    [[ $arch == amd64 ]] || triplet="${RELEASE_TRIPLET[$arch]}-"
    cxx="${triplet}g++"
    programs+=("$cxx" "$("$cxx" -print-prog-name=cc1plus)" "$("$cxx" -print-prog-name=as)"
      "$("$cxx" -print-prog-name=ld)" "${triplet}strip" "${triplet}ar")
    for file in libc.a libstdc++.a libgcc.a libgcc_eh.a; do
      paths+=("$("$cxx" -print-file-name="$file")")
    done
    # The kernel's headers, where the preprocessor finds them for this target.
    paths+=("$(printf '#include <linux/version.h>\n' | "$cxx" -x c++ -M - | tr -s ' \\\n' '\n' |
      grep '/linux/version\.h$')")
  done
  for program in "${programs[@]}"; do
    [[ $program == /* ]] || program="$(command -v -- "$program")"
    program="$(readlink -f -- "$program")"
    paths+=("$program")
    # Without a preloaded library of whoever runs this (the rebuild check runs it under faketime).
    while read -r line; do paths+=("$line"); done < <(LD_PRELOAD='' ldd -- "$program" 2>/dev/null |
      awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
  done
  local -A owned=()
  local -a unique=() retry=()
  for path in "${paths[@]}"; do unique+=("$(readlink -f -- "$path")"); done
  mapfile -t unique < <(printf '%s\n' "${unique[@]}" | sort -u)
  # dpkg knows a file of an essential package by its name from before /usr was merged, so those
  # are asked again by that name.
  release_owners "${unique[@]}"
  for path in "${unique[@]}"; do [[ -n ${owned[$path]:-} ]] || retry+=("${path#/usr}"); done
  if ((${#retry[@]} > 0)); then
    release_owners "${retry[@]}"
    for path in "${retry[@]}"; do [[ -n ${owned[$path]:-} ]] || missing+=("/usr$path"); done
  fi
  if ((${#missing[@]} > 0)); then
    echo "no Debian package owns ${missing[*]}" >&2
    return 1
  fi
  # A file of two packages is listed as "A, B".
  # shellcheck disable=SC2016 # dpkg-query's own format
  printf '%s\n' "${packages[@]}" | tr -s ', ' '\n' | sort -u |
    xargs dpkg-query -W -f='${Package} ${Version}\n' | LC_ALL=C sort -u
}
