#!/usr/bin/env bash
# tarvik-debrief.exe under Wine on a virtual X display:
#   1. from a console with options: the demo flight's page, well-formed, with the callouts and
#      the landing report of tarvik-replay.exe's timeline one to one;
#   2. a flight file dropped on it (the file alone), from a folder of recordings beside the
#      program: the runways and settings of the program's folder, the page written beside the
#      file and opened with the program the system opens .svg files with (here a command that
#      notes the path);
#   3. a malformed file dropped on it: FILE:LINE on standard error and a message box that says
#      the same, no page.
#
#   tests/wine/debrief.sh BUILD_DIR ARTIFACTS
#
# BUILD_DIR is the x86_64 mingw-w64 build. Runs in a fresh Wine prefix in a scratch folder,
# removed at the end; the demo's page goes to ARTIFACTS. Every wait is bounded.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"

parse_args 2 "$@"
source_dir=$(realpath "$here/../..")
own_display TARVIK_DEBRIEF_DISPLAY "$@"

new_prefix tarvik-debrief
folder="$scratch/Flights"

mkdir -p "$folder"
cp "$build/tools/debrief/tarvik-debrief.exe" "$build/tools/replay/tarvik-replay.exe" \
    "$build/tools/winsim/tarvik-windriver.exe" "$source_dir/demo/eddm-circuit.csv" \
    "$source_dir/demo/r4.csv" "$folder/"
cd "$folder"
timeout 180 wineboot -i >/dev/null 2>&1 || fail "Wine cannot start"

step "1. from a console, with options"
timeout 120 wine tarvik-debrief.exe eddm-circuit.csv --dir . -o console.svg >/dev/null ||
    fail "tarvik-debrief.exe exited with $?"
timeout 120 wine tarvik-replay.exe eddm-circuit.csv | tr -d '\r' >timeline.txt
python3 "$source_dir/tests/debrief/check_debrief.py" svg console.svg timeline.txt ||
    fail "the page of the console run"
cp console.svg "$artifacts/demo-debrief.svg"

step "2. a flight file dropped on it"
timeout 60 wine reg add 'HKLM\Software\Classes\.svg' /ve /d tarvik.svgtest /f >/dev/null
timeout 60 wine reg add 'HKLM\Software\Classes\tarvik.svgtest\shell\open\command' /ve \
    /d 'C:\windows\system32\cmd.exe /c echo %1> C:\opened.txt' /f >/dev/null
mkdir Recorded
cp eddm-circuit.csv Recorded/
dropped="$(timeout 30 winepath -w "$folder/Recorded/eddm-circuit.csv")"
timeout 120 wine tarvik-debrief.exe "$dropped" >/dev/null || fail "the drop exited with $?"
cmp -s Recorded/eddm-circuit.svg console.svg ||
    fail "no page beside the dropped file, or another one"
opened="$WINEPREFIX/drive_c/opened.txt"
for ((i = 0; i < 300; ++i)); do
    [[ -s $opened ]] && break
    sleep 0.1
done
grep -qi 'eddm-circuit.svg' "$opened" || fail "the page was not opened"

step "3. a malformed file dropped on it"
printf 'tick,lat,lon,heading,gs,ra,on_ground,flaps,vs\n1,48.36,11.82,90,0,0,1,0\n' >bad.csv
bad="$(timeout 30 winepath -w "$folder/bad.csv")"
timeout 120 wine tarvik-debrief.exe "$bad" >/dev/null 2>stderr.txt &
pid=$!
timeout 120 wine tarvik-windriver.exe wait tarvik-debrief 60 >/dev/null ||
    fail "no message box for the malformed file"
timeout 60 wine tarvik-windriver.exe children tarvik-debrief | tr -d '\r' >box.txt
timeout 60 wine tarvik-windriver.exe command tarvik-debrief 1 >/dev/null
status=0
wait "$pid" || status=$?
[[ $status -eq 2 ]] || fail "exit status $status for the malformed file, not 2"
grep -q 'bad.csv:2: ' stderr.txt || fail "standard error: $(cat stderr.txt)"
grep -q 'bad.csv:2: ' box.txt || fail "the message box: $(cat box.txt)"
[[ ! -e bad.svg ]] || fail "a page was written for the malformed file"
echo "PASS: tarvik-debrief.exe under Wine"
