#!/usr/bin/env bash
# Checks a signed release as an operator checks it, with the releaser's public key alone: gpgv
# with that keyring accepts SHA256SUMS.asc, a detached ASCII-armoured signature of SHA256SUMS, and
# `sha256sum -c` then vouches for every file. Then, on copies, what an attacker can do: a file
# changed (the signature still holds, the checksum fails), SHA256SUMS changed to match the changed
# file (the signature fails), the signature itself changed, and SHA256SUMS signed anew by another
# key (the signature fails: that key is not the releaser's). gpgv runs in an empty GnuPG home, so
# that no key of this machine's keyrings takes part.
# Usage: check_signature.sh RELEASE_DIR PUBLIC_KEYRING   (a binary keyring, gpg --export)
set -euo pipefail

here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/package/lib.sh
source "$here/lib.sh"
if (($# != 2)); then
  echo "usage: $0 RELEASE_DIR PUBLIC_KEYRING" >&2
  exit 2
fi
release="$(cd -- "$1" && pwd)"
keyring="$(cd -- "$(dirname -- "$2")" && pwd)/$(basename -- "$2")"
for command in gpg gpgv sha256sum; do
  command -v "$command" >/dev/null 2>&1 || {
    echo "FAIL: $command is not installed (scripts/test installs it)" >&2
    exit 1
  }
done

work="$(mktemp -d)"
cleanup() {
  GNUPGHOME="$work/other/gnupg" gpgconf --kill gpg-agent 2>/dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -m 0700 -- "$work/empty-home"

# verifies DIR: gpgv's verdict on DIR's SHA256SUMS.asc, its words kept in DIR.gpgv.
verifies() {
  GNUPGHOME="$work/empty-home" gpgv --keyring "$keyring" -- "$1/SHA256SUMS.asc" "$1/SHA256SUMS" \
    >"$1.gpgv" 2>&1
}
# sums_hold DIR: whether every file of DIR matches SHA256SUMS.
sums_hold() { (cd -- "$1" && sha256sum --quiet -c SHA256SUMS) >"$1.sums" 2>&1; }

[[ -f $release/SHA256SUMS.asc ]] || {
  echo "FAIL: no SHA256SUMS.asc in $release: the release is unsigned" >&2
  exit 1
}
[[ $(head -n 1 -- "$release/SHA256SUMS.asc") == "-----BEGIN PGP SIGNATURE-----" ]] ||
  fail "SHA256SUMS.asc is not an ASCII-armoured signature: $(head -n 1 -- "$release/SHA256SUMS.asc")"
# A detached signature of a binary document (class 0x00), no data of its own.
packets="$(gpg --batch --list-packets -- "$release/SHA256SUMS.asc" 2>/dev/null || true)"
grep -qE '^:signature packet:' <<<"$packets" || fail "SHA256SUMS.asc holds no signature packet"
grep -qE '^:(literal data|compressed) packet:' <<<"$packets" &&
  fail "SHA256SUMS.asc carries data of its own: not a detached signature"
grep -qE 'sigclass 0x00' <<<"$packets" || fail "SHA256SUMS.asc is not a signature of a document as it is"
[[ -s $keyring ]] || fail "the public keyring $keyring is empty"

verifies "$release" || fail "gpgv rejects the release's signature:"$'\n'"$(cat -- "$release.gpgv")"
grep -q 'Good signature' -- "$release.gpgv" 2>/dev/null || fail "gpgv did not report a good signature"
sums_hold "$release" || fail "sha256sum -c fails on the release:"$'\n'"$(cat -- "$release.sums")"
rm -f -- "$release.gpgv" "$release.sums"

# copy NAME: a copy of the release in work/NAME, each file a symbolic link to the release's but
# the ones a case changes. Not hard links: the temporary folder may lie on another file system.
copy() {
  mkdir -- "$work/$1"
  ln -s -- "$release"/* "$work/$1/"
  # The files a case writes to are its own, not links to the release's.
  cp --remove-destination -- "$release/SHA256SUMS" "$release/SHA256SUMS.asc" "$work/$1/"
}
victim="$(awk 'NR == 1 {print $2}' "$release/SHA256SUMS")"
changed() { # DIR: the victim replaced by a copy with one more byte
  cp --remove-destination -- "$release/$victim" "$1/$victim"
  printf '\0' >>"$1/$victim"
}

copy file
changed "$work/file"
verifies "$work/file" || fail "a changed $victim made gpgv reject SHA256SUMS, which did not change"
sums_hold "$work/file" && fail "sha256sum -c passes with $victim changed"
grep -q "$victim: FAILED" -- "$work/file.sums" || fail "sha256sum -c does not name $victim"

copy sums
changed "$work/sums"
(cd -- "$work/sums" && sha256sum -- "$victim" >"$work/sums.line")
grep -v "  $victim\$" -- "$release/SHA256SUMS" | cat - "$work/sums.line" | LC_ALL=C sort -k 2 \
  >"$work/sums/SHA256SUMS"
sums_hold "$work/sums" || fail "the rewritten SHA256SUMS does not match the changed file"
verifies "$work/sums" && fail "gpgv accepts a SHA256SUMS rewritten for a changed $victim"

copy signature
# One letter of the signature's body changed: the first line after the armour's header.
awk 'body && !done && NF {c = substr($0, 20, 1); $0 = substr($0, 1, 19) (c == "A" ? "B" : "A") \
  substr($0, 21); done = 1} /^$/ {body = 1} {print}' "$release/SHA256SUMS.asc" \
  >"$work/signature/SHA256SUMS.asc"
cmp -s -- "$release/SHA256SUMS.asc" "$work/signature/SHA256SUMS.asc" &&
  fail "the test did not manage to change the signature"
verifies "$work/signature" && fail "gpgv accepts a changed signature"

copy other
changed "$work/other"
cp -- "$work/sums/SHA256SUMS" "$work/other/SHA256SUMS"
other_key="$(bash "$here/throwaway_key.sh" "$work/other" 'someone else <someone@else.invalid>')"
GNUPGHOME="$work/other/gnupg" gpg --batch --yes --armor --detach-sign --local-user "$other_key" \
  --output "$work/other/SHA256SUMS.asc" -- "$work/other/SHA256SUMS" 2>/dev/null
verifies "$work/other" && fail "gpgv accepts SHA256SUMS signed by another key than the releaser's"
# The signature itself is sound: only the key is wrong.
grep -qE 'No public key|public key not found' -- "$work/other.gpgv" ||
  fail "gpgv rejects the other key's signature for another reason:"$'\n'"$(cat -- "$work/other.gpgv")"

((failures == 0)) || exit 1
echo "gpgv accepts SHA256SUMS.asc with the releaser's key and sha256sum -c every file; it refuses" \
  "a rewritten SHA256SUMS, a changed signature and another key's, and sha256sum -c a changed file"
