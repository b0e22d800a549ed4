#!/usr/bin/env bash
# CPU time of tarvik over a live flight beside tarvik-sim, in real time:
#   bench/linux/cpu_over_flight.sh [FLIGHT]      (from a Release build: build/release)
# Prints tarvik's user + system CPU time over the flight and its share of one core.
set -euo pipefail
cd "$(dirname "$0")/../.."
flight=${1:-demo/eddm-circuit.csv}
build=build/release

run=$(mktemp -d /tmp/tarvik-cpu-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$run"' EXIT
mkdir -m 700 "$run/runtime"
cp "$build/app/linux/tarvik" demo/r4.csv demo/Tarvik.ini "$run/"
export XDG_RUNTIME_DIR="$run/runtime"

"$build/tools/sim/tarvik-sim" "$flight" >"$run/heard.txt" 2>/dev/null &
sim=$!
until [[ -S "$run/runtime/tarvik-FS98MAIN.socket" ]]; do sleep 0.05; done
start=$(date +%s.%N)
"$run/tarvik" </dev/null >/dev/null 2>&1 &
tarvik=$!
wait "$sim"
end=$(date +%s.%N)
# Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
read -r user system < <(awk '{print $14, $15}' "/proc/$tarvik/stat")
kill -TERM "$tarvik"
wait "$tarvik" || true
awk -v u="$user" -v s="$system" -v hz="$(getconf CLK_TCK)" -v a="$start" -v b="$end" \
    -v heard="$(grep -c ' callout ' "$run/heard.txt")" 'BEGIN {
    cpu = (u + s) / hz; wall = b - a
    printf "flight: %.1f s wall, %d callouts heard\n", wall, heard
    printf "tarvik CPU time: %.2f s (user %.2f, system %.2f) = %.3f %% of one core\n",
           cpu, u / hz, s / hz, 100 * cpu / wall
}'
