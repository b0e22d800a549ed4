#!/usr/bin/env bash
# tarvik-fg.exe and Tarvik.exe under Wine on a virtual X display, fed recorded FlightGear
# streams over UDP, with a fake FlightGear telnet server: the harness of the Linux bridge's
# tests (tests/flightgear/live_test.py) run with --wine.
#   take-off    the real take-off's first 30 s at real time;
#   landing     the hand-made landing from 2100 ft, whole, at real time;
#   robustness  garbage datagrams, telnet dropped, a pause, FlightGear silent (Tarvik.exe waits)
#               and back with a second flight (Tarvik.exe connected again, the flight heard), a
#               restart;
#   load        the hand-made landing's first 15 s measured at real time, telnet and Tarvik.exe
#               connected: the bridge's loop must wake at most 5 times per datagram (it wakes
#               for the datagrams, Tarvik.exe's requests, the telnet traffic and its timeouts;
#               a loop that spins wakes hundreds of times);
#   the zip's tarvik-fgfs.bat starts tarvik-fg.exe, Tarvik.exe and fgfs.exe (a stand-in that keeps
#   its command line) with the three options.
# In each flight the bridge must hear what tarvik-replay says for the same stream through the
# bridge's own conversion (the golden timelines of tests/flightgear/timelines are that), and
# Tarvik.exe's recording, flown again by the native tarvik-replay, must say the very callouts
# and messages the bridge heard, in order, each within 2 ticks.
#
#   tests/wine/flightgear.sh BUILD_DIR ARTIFACTS REPLAY
#
# BUILD_DIR is the x86_64 mingw-w64 build; REPLAY is the native tarvik-replay. Runs in a fresh
# Wine prefix in a scratch folder, removed at the end; each case's output goes to ARTIFACTS.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"

parse_args 3 "$@"
need_tools wine wineserver wineboot xvfb-run python3
own_display TARVIK_FG_WINE_DISPLAY "$@"

new_prefix tarvik-fg-wine
boot_wine

flightgear="$here/../flightgear"
streams="$flightgear/streams"
live=(python3 "$flightgear/live_test.py" --wine --fg "$build/tools/fg/tarvik-fg.exe"
      --tarvik "$build/app/windows/Tarvik.exe" --windriver "$build/tools/winsim/tarvik-windriver.exe"
      --replay "$replay" --runways "$flightgear/phnl/r4.csv")

run_case() {
    local name=$1
    shift
    step "$name"
    "${live[@]}" --keep "$artifacts/$name" "$@" > "$artifacts/$name.txt" 2>&1 || {
        cat "$artifacts/$name.txt"
        fail "tarvik-fg.exe under Wine: $name"
    }
    cat "$artifacts/$name.txt"
}

run_case takeoff flight --end 30 --capture "$streams/phnl-takeoff.fgstream"
run_case landing flight --capture "$streams/handmade-08l-landing.fgstream"
run_case robustness robustness --capture "$streams/handmade-08l-lineup.fgstream"
run_case load load --seconds 15 --max-wakeups 5 --capture "$streams/handmade-08l-landing.fgstream"

step "The zip's tarvik-fgfs.bat, with a stand-in for fgfs.exe that keeps its command line"
unzip -q "$build"/Tarvik-*-win64.zip -d "$scratch" || fail "cannot unpack the zip"
folder="$scratch/Tarvik"
printf '@echo off\r\necho %%* > "%%~dp0fgfs-args.txt"\r\n' > "$scratch/fgfs.bat"
udp=$(python3 -c 'import socket; s = socket.socket(type=socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$folder" && FGFS=$(winepath -w "$scratch/fgfs.bat") TARVIK_FG_UDP_PORT=$udp \
    TARVIK_FG_TELNET_PORT=$((udp + 1)) timeout 90 wine cmd /c tarvik-fgfs.bat --airport=PHNL) ||
    fail "tarvik-fgfs.bat failed"
windriver="$build/tools/winsim/tarvik-windriver.exe"
driver wait class:TarvikFgBridge 60 || fail "tarvik-fgfs.bat started no tarvik-fg.exe"
driver wait-text "Tarvik V2.0" 1000 "Waiting for connection with FS..." 60 ||
    fail "tarvik-fgfs.bat started no Tarvik.exe"
wait_log "$scratch/fgfs-args.txt" . 30 || fail "tarvik-fgfs.bat started no fgfs.exe"
# The stand-in sees the arguments as a batch file does, without their quotes.
args=$(tr -d '\r"' < "$scratch/fgfs-args.txt" | sed 's/ *$//')
want="--launcher --data=$(winepath -w "$folder") --generic=socket,out,5,127.0.0.1,$udp,udp,tarvik"
want="$want --telnet=$((udp + 1)) --airport=PHNL"
[[ $args == "$want" ]] || fail "fgfs.exe was started with: $args; expected: $want"
echo "fgfs.exe $args"
driver close class:TarvikFgBridge || fail "cannot close tarvik-fg.exe"
driver close "Tarvik V2.0" || fail "cannot close Tarvik.exe"
driver gone class:TarvikFgBridge 30 || fail "tarvik-fg.exe did not end"

echo "PASS: tarvik-fg.exe under Wine (outputs in $artifacts)"
