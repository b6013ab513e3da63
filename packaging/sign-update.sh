#!/bin/sh
# Signs an update description for the update server: writes the raw 64-byte
# Ed25519 signature of the file's exact bytes beside it, as "<file>.sig",
# and checks it with the public key when one is given.
#
#   packaging/sign-update.sh PRIVATE-KEY.pem update.xml [PUBLIC-KEY.pem]
#
# The private key stays with the maker (or the plant that signs its own
# mirror); it never goes into this repository.
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 PRIVATE-KEY.pem update.xml [PUBLIC-KEY.pem]" >&2
  exit 2
fi
key=$1
description=$2
signature=$description.sig

command -v openssl >/dev/null || { echo "$0: openssl is not installed" >&2; exit 1; }
[ -r "$key" ] || { echo "$0: cannot read the private key $key" >&2; exit 1; }
[ -r "$description" ] || { echo "$0: cannot read $description" >&2; exit 1; }

# A new file first: a failed signing never leaves a stale signature in place.
openssl pkeyutl -sign -rawin -inkey "$key" -in "$description" -out "$signature.new"
size=$(wc -c < "$signature.new")
if [ "$size" -ne 64 ]; then
  rm -f "$signature.new"
  echo "$0: $key is not an Ed25519 key (the signature has $size bytes, not 64)" >&2
  exit 1
fi
if [ $# -eq 3 ]; then
  if ! openssl pkeyutl -verify -pubin -inkey "$3" -rawin -in "$description" -sigfile "$signature.new" >/dev/null; then
    rm -f "$signature.new"
    echo "$0: the signature does not verify with $3" >&2
    exit 1
  fi
fi
mv "$signature.new" "$signature"
echo "signed: $signature"
