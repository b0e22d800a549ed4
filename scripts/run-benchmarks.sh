#!/usr/bin/env bash
# Builds the benchmarks in the release build and runs each once, so that they and their release
# build cannot break unseen. The test command runs it; nothing timed is checked, only that each
# benchmark runs and exits with status 0.
#   scripts/run-benchmarks.sh
# The programs of bench/ run as they are (a few seconds each); bench/linux/cpu_over_flight.sh and
# tarvik-sound-latency-bench fly the end-to-end tests' landing at Munich (41 seconds) in the place
# of the six-minute demo circuit, bench/fg/bridge_cpu.sh measures the FlightGear bridges for 15 s
# each (tarvik-fg.exe when the Windows build is there), and bench/wine/latency.sh flies one
# flight, when the Windows build is there.
# bench/linux/live_soak.sh is left out: its shortest run, one circuit, lasts over six minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi

benchmarks=(runways/tarvik-runway-bench runways/tarvik-aptdat-bench replay/tarvik-replay-bench
            linux/tarvik-transport-bench)
echo "=== release build (the benchmarks)"
cmake --preset release >/dev/null
cmake --build --preset release --target "${benchmarks[@]##*/}" tarvik tarvik-sim tarvik-fg \
    tarvik-sound-latency-bench

status=0
for benchmark in "${benchmarks[@]}"; do
    echo "=== benchmark $benchmark"
    "build/release/bench/$benchmark" || { echo "FAILED: $benchmark" >&2; status=1; }
done
echo "=== benchmark bench/linux/cpu_over_flight.sh"
bench/linux/cpu_over_flight.sh tests/linux/data/eddm-landing.csv ||
    { echo "FAILED: bench/linux/cpu_over_flight.sh" >&2; status=1; }
echo "=== benchmark bench/fg/bridge_cpu.sh (15 s per bridge)"
bench/fg/bridge_cpu.sh --seconds 15 || { echo "FAILED: bench/fg/bridge_cpu.sh" >&2; status=1; }
echo "=== benchmark tarvik-sound-latency-bench (the landing at Munich)"
build/release/bench/linux/tarvik-sound-latency-bench tests/linux/data/eddm-landing.csv ||
    { echo "FAILED: tarvik-sound-latency-bench" >&2; status=1; }
if [[ -x build/windows-x64/app/windows/Tarvik.exe ]]; then  # after scripts/test-windows.sh
    echo "=== benchmark bench/wine/latency.sh (one flight)"
    bench/wine/latency.sh 1 || { echo "FAILED: bench/wine/latency.sh" >&2; status=1; }
fi
exit $status
