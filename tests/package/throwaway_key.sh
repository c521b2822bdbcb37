#!/usr/bin/env bash
# Makes a throwaway OpenPGP signing key for the tests of a signed release, never one to publish:
# in DIR/gnupg, a GnuPG home of its own (GNUPGHOME for scripts/release), without a passphrase, made
# in batch mode (no agent prompt, no terminal). Writes the public half as a binary keyring,
# DIR/public.gpg, as an operator would keep the releaser's key for gpgv, and prints the key's
# fingerprint (for APP_SIGNING_KEY). The caller removes DIR, after
# `GNUPGHOME=DIR/gnupg gpgconf --kill gpg-agent` ends the agent that signing starts.
# Usage: throwaway_key.sh DIR [USER_ID]
set -euo pipefail

if (($# < 1 || $# > 2)); then
  echo "usage: $0 DIR [USER_ID]" >&2
  exit 2
fi
dir="$1" user_id="${2:-app release test key <release-test@app.invalid>}"
export GNUPGHOME="$dir/gnupg"
mkdir -p -- "$GNUPGHOME"
chmod 0700 -- "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key "$user_id" ed25519 sign never 2>/dev/null
fingerprint="$(gpg --batch --no-auto-check-trustdb --with-colons --list-secret-keys -- "$user_id" 2>/dev/null |
  awk -F: '$1 == "fpr" {print $10; exit}')"
[[ $fingerprint =~ ^[0-9A-F]{40}$ ]] || {
  echo "no fingerprint for the key just made in $GNUPGHOME" >&2
  exit 1
}

gpg --batch --no-auto-check-trustdb --export -- "$fingerprint" >"$dir/public.gpg"
echo "$fingerprint"
