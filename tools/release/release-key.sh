# Reading the maker's Ed25519 release key; sourced by the release commands. The private key
# never reaches standard output, standard error or any file but its own.

# release_public_key KEY-FILE: prints the public half in Base64, as KESTAL_UPDATE_KEY takes it,
# or explains on standard error why KEY-FILE is not a private Ed25519 key.
release_public_key() {
  local hex
  # The DER form of an Ed25519 public key is a fixed 12-byte header and the 32 key bytes.
  hex=$(openssl pkey -in "$1" -pubout -outform DER 2>/dev/null | od -An -v -tx1 | tr -d ' \n' || true)
  if [[ ! $hex =~ ^302a300506032b6570032100[0-9a-f]{64}$ ]]; then
    echo "$1 is not a private Ed25519 key" >&2
    return 1
  fi
  openssl pkey -in "$1" -pubout -outform DER 2>/dev/null | tail -c 32 | base64 -w0
  echo
}
