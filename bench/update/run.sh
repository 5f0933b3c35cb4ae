#!/usr/bin/env bash
# Prints the figures of the setup download path under Wine: whether memory stays flat while a
# 1 GiB body streams to disk (the process's peak working set before and after), and how fast its
# SHA-256 runs against sha256sum on the same file.
# Needs the Windows build with its tests (KESTAL_WINDOWS_BUILD, default build/windows), a display
# for Wine, openssl and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
windows=${KESTAL_WINDOWS_BUILD:-$root/build/windows}
wine_exec=$root/tools/wine-exec
bench=$windows/bench/update/kestal_bench_download.exe
helper=$windows/tests/win/update/kestal_update_tests.exe
size=${KESTAL_BENCH_DOWNLOAD_BYTES:-1073741824}

work=$(mktemp -d "${TMPDIR:-/tmp}/kestal-download-bench.XXXXXX")
site_pid=""
ca_trusted=""
cleanup() {
  [ -n "$ca_trusted" ] && "$wine_exec" "$helper" --distrust-test-ca "Z:$work/ca.der" || true
  if [ -n "$site_pid" ]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# A throw-away CA and a certificate for localhost, as the updater's tests make them.
bash "$root/tests/fixtures/make-test-ca.sh" "$work"

mkdir site
python3 "$root/tests/fixtures/download_site.py" --root site --cert site.pem --key site.key --ports ports &
site_pid=$!
for _ in $(seq 100); do [ -f ports ] && break; sleep 0.1; done
port=$(sed -n 's/^trusted=//p' ports)
[ -n "$port" ] || { echo "the download site did not start" >&2; exit 1; }

"$wine_exec" "$helper" --trust-test-ca "Z:$work/ca.der"
ca_trusted=yes

"$wine_exec" "$bench" "https://localhost:$port" "$size" "Z:$work/body.bin" | tr -d '\r' >figures
value() { sed -n "s/^$1=//p" figures; }

start=$(date +%s.%N)
reference=$(sha256sum body.bin | cut -d' ' -f1)
end=$(date +%s.%N)

[ "$(value digest)" = "$reference" ] || { echo "the download's digest differs from sha256sum's" >&2; exit 1; }
[ "$(value rehashed)" = "$reference" ] || { echo "the rehash differs from sha256sum's" >&2; exit 1; }

awk -v bytes="$(value bytes)" -v at_start="$(value peak_start)" -v before="$(value peak_before)" -v after="$(value peak_after)" \
  -v download="$(value download_seconds)" -v ours="$(value hash_seconds)" -v start="$start" -v end="$end" '
  BEGIN {
    theirs = end - start
    mib = 1024 * 1024
    printf "setup download path, %.0f MiB over https to disk: %.1f s (%.0f MiB/s)\n", bytes / mib, download, bytes / mib / download
    printf "peak working set: %.1f MiB at start, %.1f MiB after a 1 MiB warm-up download, %.1f MiB after the %.0f MiB one (grew %.2f MiB)\n",
      at_start / mib, before / mib, after / mib, bytes / mib, (after - before) / mib
    printf "SHA-256 of the download path: %.0f MiB/s; sha256sum on the same file: %.0f MiB/s; ratio %.2f\n",
      bytes / mib / ours, bytes / mib / theirs, theirs / ours
  }'
