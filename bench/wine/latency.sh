#!/usr/bin/env bash
# How late Tarvik.exe's callouts are heard under Wine: the landing at Munich flown FLIGHTS times
# (default 3) by tests/wine/sound.sh (Tarvik.exe from the zip with PlaySoundsLocally=1, Wine's
# PulseAudio driver, a private PulseAudio server whose null sink's monitor is recorded), with
# Wine's trace of the PlaySoundW calls. Prints, over all the callouts heard, the median and the
# worst time
#   - from the stand-in's receiving the sound request to the callout's first sample leaving the
#     sound server (the request follows PlaySoundW in the same tick), and
#   - from the PlaySoundW call, where the tick decided the callout, to that first sample (the
#     above plus how long each call took before it returned).
#
#   bench/wine/latency.sh [FLIGHTS]
#
# Needs the x86_64 Windows build (build/windows-x64, as scripts/test-windows.sh makes it).
# A benchmark, run by hand: no callout's latency fails it (up to 5 s is measured).
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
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
