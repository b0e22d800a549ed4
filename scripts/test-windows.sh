#!/usr/bin/env bash
# The Windows program: cross-builds Tarvik.exe with mingw-w64 together with the distribution zip
# and the Windows test programs, for x86_64 and for i686 (32-bit, built only: this Wine runs 64-bit
# programs alone), then runs the end-to-end test of the x86_64 build under Wine on a virtual
# display (with the native tarvik-replay, built in build/debug, to fly a recorded flight again),
# the test of tarvik-debrief.exe there, and Tarvik.exe beside tarvik-fg.exe fed recorded
# FlightGear streams. Installs what it needs first. Exits non-zero on any
# failure, including a Wine that cannot start.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

build=build/windows-x64
echo "=== Windows x86_64 build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTARVIK_WERROR=ON >/dev/null
cmake --build "$build"
echo "Built $build/app/windows/Tarvik.exe and $build/Tarvik-2.0-win64.zip"

echo "=== Windows i686 build"
cmake -S . -B build/windows-x86 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTARVIK_WERROR=ON >/dev/null
cmake --build build/windows-x86

echo "=== The native tarvik-replay, which flies the recorded flight again"
cmake --preset debug >/dev/null
cmake --build --preset debug --target tarvik-replay

echo "=== Windows end-to-end test under Wine"
tests/wine/e2e.sh "$build" "$build/wine-e2e" build/debug/tools/replay/tarvik-replay
tests/wine/debrief.sh "$build" "$build/wine-debrief"
# Tarvik.exe beside a stand-in killed, started again and closed.
tests/wine/restart.sh "$build" "$build/wine-restart" build/debug/tools/replay/tarvik-replay
tests/wine/sound.sh "$build" "$build/wine-sound"
# tarvik-fg.exe beside Tarvik.exe, fed recorded FlightGear streams.
tests/wine/flightgear.sh "$build" "$build/wine-fg" build/debug/tools/replay/tarvik-replay
