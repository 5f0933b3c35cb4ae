#!/usr/bin/env bash
# Runs the updater's Wine tests against the stand-in download site.
#   run-tests.sh TEST-PROGRAM SETUP-STAND-IN [gtest arguments...]
# Makes a throw-away test CA, site certificates and a release signing key with openssl, lays out
# signed releases, starts tests/fixtures/download_site.py, runs the test program under Wine and
# stops the site again, whatever happened.
set -euo pipefail

test_program=$(realpath "$1")
setup_stand_in=$(realpath "$2")
shift 2
root=$(cd "$(dirname "$0")/../../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kestal-update-tests.XXXXXX")
site_pid=""
ca_trusted=""
cleanup() {
  if [ -n "$ca_trusted" ]; then
    "$root/tools/wine-exec" "$test_program" --distrust-test-ca "Z:$work/ca.der" || echo "the test CA is still trusted" >&2
  fi
  if [ -n "$site_pid" ]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }

# A CA for this run only, trusted in the Wine prefix while the tests run. The untrusted
# certificate is self-signed and never added anywhere.
quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=Kestal update tests CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl x509 -in ca.pem -outform DER -out ca.der
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nkeyUsage=critical,digitalSignature\n' >server.ext
quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
  -keyout site.key -out site.csr
quiet openssl x509 -req -in site.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
  -out site.pem
quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" -keyout untrusted.key -out untrusted.pem

# The release signing key; only its public half reaches the test program.
quiet openssl genpkey -algorithm ed25519 -out release.pem
update_key=$(openssl pkey -in release.pem -pubout -outform DER | tail -c 32 | base64 -w0)
tag='kestal-sums-v1 '
setup=kestal-windows-x86_64-setup.exe

# release NAME VERSION: a signed release of the stand-in setup under site/r/NAME/latest.
release() {
  local dir=site/r/$1/latest
  mkdir -p "$dir"
  cp "$setup_stand_in" "$dir/$setup"
  printf '%s\n' "$2" >"$dir/version-windows.txt"
  (cd "$dir" && sha256sum --binary "$setup" version-windows.txt >SHA256SUMS)
  printf '%s%s\n' "$tag" "$2" >message
  cat "$dir/SHA256SUMS" >>message
  openssl pkeyutl -sign -rawin -inkey release.pem -in message -out signature.bin
  printf '%s %s\n' "$2" "$(base64 -w0 signature.bin)" >"$dir/SHA256SUMS.sig"
}
release good 0.1.46
release damaged 0.1.46
# One byte of the setup changed after signing.
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[100] ^= 0xff; open(sys.argv[1], "wb").write(b)' \
  "site/r/damaged/latest/$setup"
release no-setup 0.1.46
rm site/r/no-setup/latest/$setup
release no-signature 0.1.46
rm site/r/no-signature/latest/SHA256SUMS.sig

# Version files for the update check.
mkdir -p site/r/check-newer/latest site/r/check-same/latest site/r/check-fallback site/r/check-bad/latest
printf 'v0.1.46\n' >site/r/check-newer/latest/version-windows.txt
printf '0.1.45\n' >site/r/check-same/latest/version-windows.txt
printf '1.2.3\n' >site/r/check-fallback/latest.txt
printf '1.2\n' >site/r/check-bad/latest/version-windows.txt

python3 "$root/tests/fixtures/download_site.py" --root site --cert site.pem --key site.key \
  --untrusted-cert untrusted.pem --untrusted-key untrusted.key --ports ports --log requests.log &
site_pid=$!
for _ in $(seq 100); do
  [ -f ports ] && break
  kill -0 "$site_pid" 2>/dev/null || { echo "the download site did not start" >&2; exit 1; }
  sleep 0.1
done
[ -f ports ] || { echo "the download site did not start" >&2; exit 1; }
port() { sed -n "s/^$1=//p" ports; }

# A port nothing listens on: bound for a moment, then let go.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# Wine reaches the Linux file system on drive Z:.
export KESTAL_TEST_SITE="https://localhost:$(port trusted)"
export KESTAL_TEST_UNTRUSTED_SITE="https://localhost:$(port untrusted)"
export KESTAL_TEST_PLAIN_PORT="$(port plain)"
export KESTAL_TEST_CLOSED_PORT="$closed_port"
export KESTAL_TEST_REQUEST_LOG="Z:$work/requests.log"
export KESTAL_TEST_UPDATE_KEY="$update_key"
export KESTAL_TEST_SETUP_STAND_IN="Z:$setup_stand_in"
export KESTAL_TEST_SETUP_BYTES="$(stat -c %s "$setup_stand_in")"

# Trusted from a process of its own, before the test program's WinHTTP starts.
"$root/tools/wine-exec" "$test_program" --trust-test-ca "Z:$work/ca.der" || { echo "couldn't trust the test CA" >&2; exit 1; }
ca_trusted=yes

status=0
"$root/tools/wine-exec" "$test_program" "$@" || status=$?
exit $status
