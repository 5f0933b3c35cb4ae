#!/usr/bin/env bash
# Runs the updater's Wine tests against the stand-in download site.
#   run-tests.sh TEST-PROGRAM SETUP-STAND-IN [gtest arguments...]
# Makes a throw-away test CA and site certificates and a release signing key, lays out signed
# releases with the release tooling, starts tests/fixtures/download_site.py, runs the test
# program under Wine and stops the site again, whatever happened.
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
bash "$root/tests/fixtures/make-test-ca.sh" "$work"

# The release signing key, made and used by the release tooling; only its public half reaches
# the test program.
update_key=$("$root/tools/release/make-release-key" release.pem)
setup=kestal-windows-x86_64-setup.exe

# release NAME VERSION: a signed release of the stand-in setup under site/r/NAME/latest.
release() {
  local dir=site/r/$1/latest
  mkdir -p "$dir"
  cp "$setup_stand_in" "$dir/$setup"
  quiet "$root/tools/release/sign-release" "$dir" release.pem "$2"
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
