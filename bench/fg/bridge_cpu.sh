#!/usr/bin/env bash
# What the FlightGear bridges cost the machine while FlightGear streams: a stream sent at
# FlightGear's rate (the hand-made landing at Honolulu, 5 datagrams a second) into tarvik-fg
# beside tarvik, then under Wine into tarvik-fg.exe beside Tarvik.exe, each with a fake
# FlightGear telnet server connected that answers as FlightGear's does (its prompt after each
# line). Prints the processor time of each process (the bridge, tarvik or Tarvik.exe, and under
# Wine the prefix's wineserver) over SECONDS (default 60) as a percent of one core, and how often
# tarvik-fg.exe's loop woke per datagram. The harness is tests/flightgear/live_test.py's load.
#
#   bench/fg/bridge_cpu.sh [--seconds SECONDS]
#
# Needs the release build (build/release: tarvik-fg and tarvik); the Wine part runs when the
# x86_64 Windows build is there (build/windows-x64, as scripts/test-windows.sh makes it), in a
# fresh Wine prefix on a virtual display of its own. A benchmark: nothing it measures fails it.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=60
while [[ $# -gt 0 ]]; do
    case $1 in
        --help | -h)
            sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        --seconds)
            [[ ${2:-} =~ ^[1-9][0-9]*$ && $2 -le 140 ]] ||
                { echo "--seconds takes a number of seconds from 1 to 140" >&2; exit 2; }
            seconds=$2
            shift 2
            ;;
        *)
            echo "usage: $0 [--seconds SECONDS]" >&2
            exit 2
            ;;
    esac
done
release=build/release
windows=build/windows-x64
for program in tools/fg/tarvik-fg app/linux/tarvik; do
    [[ -x $release/$program ]] ||
        { echo "no $release/$program: build the release preset first" >&2; exit 1; }
done
wine=false
[[ -f $windows/tools/fg/tarvik-fg.exe && -f $windows/app/windows/Tarvik.exe ]] && wine=true
if $wine; then
    source tests/wine/common.sh
    need_tools wine wineserver wineboot xvfb-run
    own_display TARVIK_BRIDGE_CPU_DISPLAY --seconds "$seconds"
fi

live=(python3 tests/flightgear/live_test.py load --seconds "$seconds"
      --capture tests/flightgear/streams/handmade-08l-landing.fgstream
      --runways tests/flightgear/phnl/r4.csv)
echo "=== tarvik-fg beside tarvik ($release), $seconds s"
"${live[@]}" --fg "$release/tools/fg/tarvik-fg" --tarvik "$release/app/linux/tarvik"
if $wine; then
    echo "=== tarvik-fg.exe beside Tarvik.exe under Wine ($windows), $seconds s"
    new_prefix tarvik-bridge-cpu
    boot_wine
    "${live[@]}" --wine --fg "$windows/tools/fg/tarvik-fg.exe" \
        --tarvik "$windows/app/windows/Tarvik.exe" \
        --windriver "$windows/tools/winsim/tarvik-windriver.exe"
else
    echo "=== no Windows build in $windows: tarvik-fg.exe not measured"
fi
