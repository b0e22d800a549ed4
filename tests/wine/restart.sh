#!/usr/bin/env bash
# Tarvik.exe beside a simulator that goes away and comes back, under Wine on a virtual X display:
#   1. the stand-in killed mid-approach (a crash): the status line goes back to "Waiting for
#      connection with FS..." and stays there while no simulator runs;
#   2. the stand-in started again beside the running Tarvik.exe: "Connected with FS!", and the
#      new flight is heard from its start to the landing report;
#   3. the stand-in closed (WM_CLOSE): waiting again; then Tarvik.exe closes with status 0;
#   4. with RecordFlights=1 the flight after the return is a recording of its own, which the
#      native offline replay flies to the same callouts and messages on the same ticks, and
#      those are what the second stand-in received, in order and on time.
#
#   tests/wine/restart.sh BUILD_DIR ARTIFACTS REPLAY
#
# BUILD_DIR is the x86_64 mingw-w64 build; REPLAY is the native tarvik-replay. Runs in a fresh
# Wine prefix in a scratch folder, removed at the end; the stand-ins' logs and the recordings go
# to ARTIFACTS. Every wait is bounded.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"

parse_args 3 "$@"
own_display TARVIK_RESTART_DISPLAY "$@"

new_prefix tarvik-restart
folder="$scratch/Tarvik"
windriver="$folder/tarvik-windriver.exe"

# On failure: the stand-ins' logs, kept.
on_failure() {
    cp "$folder"/*.log "$artifacts/" 2>/dev/null || true
}

# Waits until the status line reads $1 (up to $2 seconds) and says how long that took.
status_becomes() {
    local from=$SECONDS text
    text=$(driver wait-text "Tarvik V2.0" 1000 "$1" "$2" | tr -d '\r') ||
        fail "status line \"$text\", not \"$1\""
    echo "status \"$1\" after $((SECONDS - from)) s"
}

mkdir -p "$folder"
cp "$build/app/windows/Tarvik.exe" "$build/tools/winsim/tarvik-winsim.exe" \
    "$build/tools/winsim/tarvik-windriver.exe" "$here/landing/r4.csv" \
    "$here/landing/Tarvik.ini" "$here/landing/flight.csv" "$folder/"
printf 'RecordFlights=1\n' >> "$folder/Tarvik.ini"
cd "$folder"
boot_wine

step "1. The stand-in killed mid-approach"
wine tarvik-winsim.exe --log first.log flight.csv & pids+=($!)
winsim=$!
driver wait class:FS98MAIN 120 || fail "the stand-in's window did not appear"
wine Tarvik.exe & pids+=($!)
tarvik=$!
status_becomes "Connected with FS!" 60
wait_log first.log " callout 37 " 60 || fail "no \"Approaching\" from the first flight"
kill -KILL "$winsim"
wait_exit "$winsim" 30 || fail "the killed stand-in is still running"
status_becomes "Waiting for connection with FS..." 20
sleep 3
text=$(driver text "Tarvik V2.0" 1000 | tr -d '\r') || fail "cannot read the status line"
[[ $text == "Waiting for connection with FS..." ]] ||
    fail "status line \"$text\" with no simulator running"

step "2. The stand-in started again beside the running Tarvik.exe"
wine tarvik-winsim.exe --log second.log flight.csv & pids+=($!)
winsim=$!
status_becomes "Connected with FS!" 60
wait_log second.log " message " 90 || fail "no landing report from the second flight"
cat second.log

step "3. The stand-in closed: waiting again; then Tarvik.exe closed"
driver close class:FS98MAIN || fail "cannot close the stand-in"
wait_exit "$winsim" 30 || fail "the stand-in did not end"
status_becomes "Waiting for connection with FS..." 20
driver close "Tarvik V2.0" || fail "cannot send WM_CLOSE"
wait_exit "$tarvik" 30 || fail "Tarvik.exe still running 30 s after WM_CLOSE"
[[ $status -eq 0 ]] || fail "Tarvik.exe ended with status $status after WM_CLOSE"
cp first.log second.log "$artifacts/"

step "4. The flight after the return: a recording of its own, replayed alike"
flights=(Flights/*.csv)
[[ ${#flights[@]} -eq 2 ]] || fail "not two recorded flights: ${flights[*]}"
second=$(grep -l "^# no simulator yet" "${flights[@]}") || fail "no recording after the return"
[[ $(wc -l <<< "$second") -eq 1 ]] || fail "more than one recording begins without simulator"
cp "${flights[@]}" "$artifacts/"
sed -n 's/^# \([0-9]* \(callout\|message\) \)/\1/p' "$second" | tr -d '\r' > recorded.txt
grep -q " message " recorded.txt || fail "the recording after the return has no landing report"
"$replay" --dir "$folder" "$second" > replayed-all.txt || fail "the replay of $second failed"
grep -E '^[0-9]+ (callout|message) ' replayed-all.txt > replayed.txt || true
diff -u recorded.txt replayed.txt || fail "the replay of the recording after the return differs"
# The second stand-in's flight began at Tarvik.exe's tick of the sample that connected: the
# first row after the start values.
began=$(tr -d '\r' < "$second" | grep -E '^[0-9]+,' | sed -n '2s/,.*//p')
[[ -n $began ]] || fail "no sample after the start values in $second"
awk -v began="$began" '{ $1 -= began; print }' recorded.txt > expected-second.txt
"$here/compare_timeline.sh" expected-second.txt second.log ||
    fail "the second stand-in heard another timeline than the recording (from tick $began)"

echo "PASS: Wine restart (logs and recordings in $artifacts)"
