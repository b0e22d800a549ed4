#!/usr/bin/env bash
# How late Tarvik.exe's callouts are heard under Wine, and how long its monitor ticks take: the
# landing at Munich flown FLIGHTS times (default 3) by tests/wine/sound.sh (Tarvik.exe from the
# zip with PlaySoundsLocally=1, Wine's PulseAudio driver, a private PulseAudio server whose null
# sink's monitor is recorded), with Wine's trace of the PlaySoundW and SendMessageTimeoutW calls
# and of the timer callback. Prints the median and the worst
#   - time from the stand-in's receiving the sound request to the callout's first sample leaving
#     the sound server (the request follows the sound's start in the same tick),
#   - time a PlaySoundW call took, and the time from the tick's decision to the first sample (a
#     call made in the tick delays the request by its time),
#   - duration of a monitor tick (the timer callback, from its call to its return), of all the
#     ticks and of those that asked for a callout, with and without the tick's waits for the
#     simulator side (SendMessageTimeoutW).
#
#   bench/wine/latency.sh [FLIGHTS]
#
# Needs the x86_64 Windows build (build/windows-x64, as scripts/test-windows.sh makes it).
# A benchmark, run by hand: no callout's latency fails it (up to 5 s is measured).
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
flights=${1:-3}
[[ $flights =~ ^[1-9][0-9]*$ ]] || { echo "FLIGHTS must be a number above 0" >&2; exit 2; }
build=build/windows-x64
[[ -f $build/tools/winsim/tarvik-winsim.exe ]] ||
    { echo "no Windows build in $build: run scripts/test-windows.sh first" >&2; exit 1; }

out=$build/wine-latency
rm -rf "$out"
runs=()
for ((flight = 1; flight <= flights; ++flight)); do
    echo "=== Flight $flight of $flights"
    MAX_LATENCY_MS=5000 TARVIK_SOUND_TRACE=1 tests/wine/sound.sh "$build" "$out/$flight" ||
        echo "(flight $flight failed its checks; its latencies still count)"
    runs+=("$out/$flight")
done
echo "=== Latency under Wine"
/usr/bin/python3 tests/wine/callouts_heard.py summary "${runs[@]}"
