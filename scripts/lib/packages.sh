#!/usr/bin/env bash
# Installs the Debian packages that bring missing commands.
#
# Usage: source scripts/lib/packages.sh; ensure_packages cmake=cmake ninja=ninja-build ...
# Each argument is COMMAND=PACKAGE; a PACKAGE is installed when COMMAND is not on PATH. An
# argument /PATH=PACKAGE stands for a file instead of a command (a header, say).

# shellcheck disable=SC2034 # the lists are read by the scripts that source this file
# What configures and builds this project with any compiler, and what adds the native one: the
# one list every script that builds names.
CMAKE_TOOLS=('cmake=cmake' 'ninja=ninja-build')
BUILD_TOOLS=("${CMAKE_TOOLS[@]}" 'g++=g++')

# ensure_packages COMMAND=PACKAGE...: returns non-zero when something is missing and cannot be
# installed (not root, or apt-get failed).
ensure_packages() {
  local missing=() pair name package
  for pair in "$@"; do
    name="${pair%%=*}"
    package="${pair#*=}"
    if [[ "$name" == /* ]]; then
      [[ -e "$name" ]] && continue
    else
      command -v "$name" >/dev/null 2>&1 && continue
    fi
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # A machine that has never fetched the package lists needs them first.
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }
}
