#!/usr/bin/env bash
# Prints the benchmark figures. Run through ./dev bench, which builds and provides a display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=$root/build/windows
exe=$windows/src/win/kestal-app.exe
wine_exec=$root/tools/wine-exec
export WINEPREFIX=${KESTAL_WINEPREFIX:-$root/build/wine}

"$root/build/bench/bench/kestal_bench_verify" --benchmark_min_time=0.2

# One key decision and the whole hook procedure, p50 and p99 over single calls.
"$root/build/bench/bench/keys/kestal_bench_keys" --benchmark_min_time=0.5

# The loopback exchange and a poller pass, against the stand-in local service.
key_dir=$(mktemp -d)
python3 "$root/tests/fixtures/desk_service.py" serve --port 0 --key-file "$key_dir/local-key" --create-key \
  >"$key_dir/port" &
service_pid=$!
for _ in $(seq 100); do [ -s "$key_dir/port" ] && break; sleep 0.1; done
service_port=$(head -n 1 "$key_dir/port")
echo "natively:"
"$root/build/bench/bench/local/kestal_bench_exchange" "$service_port" 200
echo "under Wine:"
"$wine_exec" "$windows/bench/local/kestal_bench_exchange.exe" "$service_port" 200
kill "$service_pid" 2>/dev/null || true
rm -rf "$key_dir"

python3 "$root/bench/program_size.py" "$exe" "$windows/src/win/kestal-app.map"

# Start-up until the loop first waits and idle private memory: the benchmark-only build of the
# program against a minimal Win32 program, alternating, each telling the benchmark by a named
# event when it first waits.
"$wine_exec" "$windows/bench/win/kestal_bench_start.exe" 15 "Z:$windows/bench/win/kestal-app-bench.exe" \
  "Z:$windows/bench/win/kestal_minimal_win32.exe"
# The same against a yardstick that makes the platform calls the app must make before its first
# wait (its libraries, a tray icon): what is left is the app's own start-up work.
"$wine_exec" "$windows/bench/win/kestal_bench_start.exe" 15 "Z:$windows/bench/win/kestal-app-bench.exe" \
  "Z:$windows/bench/win/kestal_tray_yardstick_win32.exe" "tray yardstick"

# The first window after "Open Kestal", until it shows and until the web app is painted in it,
# against a plain WebView2 program that waits for the same signal.
python3 "$root/bench/first_window.py" "${KESTAL_FIRST_WINDOW_ROUNDS:-9}"

# A controller change posted from another thread until the real tray icon has its tooltip.
"$wine_exec" "$windows/bench/win/kestal_bench_tray_latency.exe" 200

# Each key event's wait for the keyboard hook while the loop thread is idle and while it makes
# each call that may block there; Wine hands addresses for the browser to xdg-open, which a
# stand-in takes here, so that no browser starts.
browser_dir=$(mktemp -d)
printf '#!/bin/sh\nexit 0\n' >"$browser_dir/xdg-open"
chmod +x "$browser_dir/xdg-open"
# The last of them, "Open Kestal", against a stand-in service that takes each ticket request and
# never answers it.
held_dir=$(mktemp -d)
python3 "$root/tests/fixtures/desk_service.py" serve --port 0 --key-file "$held_dir/local-key" --create-key \
  >"$held_dir/port" &
held_pid=$!
for _ in $(seq 100); do [ -s "$held_dir/port" ] && break; sleep 0.1; done
held_port=$(head -n 1 "$held_dir/port")
python3 "$root/tests/fixtures/desk_service.py" control --port "$held_port" fault "POST /desk/ticket" silent >/dev/null
PATH="$browser_dir:$PATH" KESTAL_BENCH_HELD_PORT=$held_port KESTAL_LOCAL_KEY_FILE="Z:$held_dir/local-key" \
  "$wine_exec" "$windows/bench/win/kestal_bench_hook_latency.exe" 200
kill "$held_pid" 2>/dev/null || true
rm -rf "$browser_dir" "$held_dir"

# Wake-ups of the idle main thread: the voluntary context switches of the program's first
# thread over 60 seconds (under Wine each Windows thread is a Linux thread). The program starts
# as at sign-in, so no main window, and no browser in its place, runs beside it.
idle_seconds=${KESTAL_IDLE_SECONDS:-60}
"$wine_exec" "$exe" --background &
pid=""
for _ in $(seq 100); do
  # The Windows process is the wine64 process named after the program, in this prefix (other
  # builds may run theirs beside it); its first task is the program's main thread.
  for candidate in $(pgrep -f 'kestal-app\.exe' || true); do
    case "$(readlink /proc/"$candidate"/exe 2>/dev/null)" in
      */wine64*)
        [ "$(cat /proc/"$candidate"/comm 2>/dev/null)" = kestal-app.exe ] &&
          tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
          pid=$candidate ;;
    esac
  done
  [ -n "$pid" ] && break
  sleep 0.1
done
if [ -z "$pid" ]; then
  echo "kestal-app.exe did not start" >&2
  exit 1
fi
started=$(date +%s.%N)
main_tid=$pid
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$pid"/task/"$main_tid"/status; }
# Sleeps until `seconds` after the program started.
until_second() { sleep "$(awk -v s="$started" -v t="$1" -v now="$(date +%s.%N)" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }')"; }
# The sign-in check comes 30 seconds after the start; finding no service, it starts one. Its
# wake-ups are counted apart from the idle time around it.
check_from=28
check_to=40
until_second 5  # let start-up settle
before=$(switches)
until_second "$check_from"
check_before=$(switches)
until_second "$check_to"
check_after=$(switches)
until_second $((5 + idle_seconds))
after=$(switches)
echo "main thread wake-ups in $idle_seconds idle seconds: $((after - before))"
echo "  of them from $check_from to $check_to s after the start, around the sign-in check: $((check_after - check_before))"
echo "  in the other $((idle_seconds - check_to + check_from)) idle seconds: $((after - before - check_after + check_before))"
threads=$(ls /proc/"$pid"/task | wc -l)
echo "threads in the process: $threads"
WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
