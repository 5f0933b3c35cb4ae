#!/usr/bin/env bash
# Puts the start script next to kestal-app.exe, with a kestal-start.ini that tells it where the
# stand-in local service is, so that starting Kestal from the app under Wine starts
# tests/fixtures/desk_service.py. BUILD_DIR is the folder of kestal-app.exe or a build tree
# holding it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi

dir=$1
if [ ! -f "$dir/kestal-app.exe" ]; then
  exe=$(find "$dir" -name kestal-app.exe -type f -print -quit 2>/dev/null || true)
  if [ -z "$exe" ]; then
    echo "prepare-run: no kestal-app.exe in $dir" >&2
    exit 1
  fi
  dir=$(dirname "$exe")
fi

python=${KESTAL_RUN_PYTHON:-/usr/bin/python3}
# Wine's start /unix cannot pass a program path with white space in it.
case $python in
  *[[:space:]]*) echo "prepare-run: the Python path must not hold spaces: $python" >&2; exit 1 ;;
esac
if [ ! -x "$python" ]; then
  echo "prepare-run: $python is missing (install python3)" >&2
  exit 1
fi

cp "$here/kestal-start.vbs" "$dir/kestal-start.vbs"
# CRLF line ends, as a Windows script host expects them.
printf '%s\r\n' \
  "; written by tools/run/prepare-run.sh: where the stand-in local service is on Linux" \
  "python=$python" \
  "service_dir=$root/tests/fixtures" >"$dir/kestal-start.ini"
echo "start script: $dir/kestal-start.vbs"
