#!/bin/sh
# Builds the fuzz targets of the local service client with libFuzzer and runs each for a
# bounded time. Usage: tools/fuzz/run.sh [seconds per target, default 60]
# Crashing inputs are kept in build/fuzz/<target>/; add them to the unit tests as cases.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/fuzz
mkdir -p "$out/bin"

core=$root/src/core/local
text=$root/src/core/text
common="$core/service_config.cpp $core/service_location.cpp $core/text_file.cpp $text/unsigned_decimal.cpp \
  $text/utf8_text.cpp $core/http_exchange.cpp $core/transport_error.cpp $core/reply_json.cpp $core/desk_api.cpp \
  $core/local_key.cpp $core/loopback_socket_posix.cpp $root/src/core/ground/data_folder.cpp"
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src/core"

status=0
for target in config_value_fuzz parse_reply_fuzz; do
  echo "== $target: building"
  # shellcheck disable=SC2086
  clang++ $flags -o "$out/bin/$target" "$root/tools/fuzz/$target.cpp" $common -pthread
  mkdir -p "$out/$target/corpus" "$out/$target/crashes"
  echo "== $target: running for $seconds s"
  if ! "$out/bin/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$out/$target/crashes/" "$out/$target/corpus"; then
    echo "== $target: FAILED, see $out/$target/crashes/"
    status=1
  fi
done
exit $status
