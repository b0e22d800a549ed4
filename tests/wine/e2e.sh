#!/usr/bin/env bash
# End-to-end test of Tarvik.exe under Wine on a virtual X display:
#   0. the version information, icon, About string and manifest are in the program, and the
#      edges of the Win32 layer hold (tarvik-layercheck);
#   1. without a simulator: the status line waits for the connection; Enter (on the default
#      "Close" button) ends the program; a stand-in of class "UIPCMAIN" started later is found
#      by the retry, and Escape ends the program;
#   2. beside the Windows simulator stand-in flying a short landing: "Connected with FS!", the
#      About box from the system menu (also with the low 4 bits of the command set, and the
#      monitor keeps running while it is open), the callouts of the landing in order and on
#      time, the landing report, the status after the runway load, and a clean exit (status 0)
#      when the main window gets WM_CLOSE;
#   2b. step 2 ran with RecordFlights=1: its one recorded flight (steps 1 and 1b, with the
#      setting off, recorded none) flown again by the offline replay, from a folder with another
#      r4.csv and no Tarvik.ini, gives the same callouts and messages on the same ticks, and
#      those are what the stand-in received, in order and on time;
#   2c. with WholePhrases=1, a late final beside the stand-in gives the mode's golden timeline,
#      and its recording keeps the key: replayed where the settings lack it, the same timeline;
#   2d. settings per aircraft: the stand-in serves the title of its flight file ("Cessna Skyhawk
#      172SP"), and Tarvik.exe takes off under [Aircraft Cessna 172] of its Tarvik.ini: no
#      "Flaps" with the flaps up, the golden scenario's timeline; its recording keeps the title;
#   3. without r4.csv: the message box "Cannot open data file! [r4.csv]" and the Open dialog,
#      again after Cancel, and the runways of the file picked there;
#   4. as a user: the zip unpacked as it is (every file it holds listed in its guide, the 59
#      callout sounds among them), Tarvik.exe started from there beside the stand-in flying a
#      landing at Munich: the zip's own world r4.csv and settings give the offline replay's
#      callouts and landing report, and every sound file requested is in the unpacked folder.
# Screenshots of the main dialog, the About box and the Open dialog, the stand-in's log and the
# recorded flight go to ARTIFACTS.
#
#   tests/wine/e2e.sh BUILD_DIR ARTIFACTS REPLAY
#
# BUILD_DIR is the x86_64 mingw-w64 build (Tarvik.exe, tarvik-winsim.exe, tarvik-windriver.exe,
# the zip Tarvik-*-win64.zip); REPLAY is the native tarvik-replay.
# Everything runs in a fresh Wine prefix in a scratch folder, removed at the end. Every wait is
# bounded. If Wine or the display cannot start, the test fails.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"

parse_args 3 "$@"
need_tools wine wineserver wineboot xvfb-run import unzip
own_display TARVIK_E2E_DISPLAY "$@"

new_prefix tarvik-wine
folder="$scratch/Tarvik"
windriver="$folder/tarvik-windriver.exe"
log="$folder/winsim.log"

# On failure: the stand-in's log, kept and shown.
on_failure() {
    if [[ -f "$log" ]]; then
        cp "$log" "$artifacts/winsim.log"
        echo "--- stand-in log" >&2
        cat "$log" >&2
    fi
}

# Waits up to $1 seconds for the landing report in the stand-in's log; then the status line must
# be $2.
wait_landing_report() {
    wait_log "$log" " message " "$1" || fail "no landing report within $1 s"
    text=$(driver wait-text "Tarvik V2.0" 1000 "$2" 5) || fail "status line \"$text\", not \"$2\""
}

# Starts the stand-in flying $2, with its log $1 in the folder, and then Tarvik.exe beside it.
start_flight() {
    log="$folder/$1"
    wine tarvik-winsim.exe --log "$1" "$2" & pids+=($!)
    winsim=$!
    driver wait class:FS98MAIN 120 || fail "the stand-in's window did not appear"
    wine Tarvik.exe & pids+=($!)
    tarvik=$!
}

# WM_CLOSE to Tarvik's main window: it must end with status 0; then the FS98MAIN stand-in ends.
close_tarvik_and_stand_in() {
    driver close "Tarvik V2.0" || fail "cannot send WM_CLOSE"
    wait_exit "$tarvik" 30 || fail "Tarvik.exe still running 30 s after WM_CLOSE"
    [[ $status -eq 0 ]] || fail "Tarvik.exe ended with status $status after WM_CLOSE"
    driver close class:FS98MAIN || fail "cannot close the stand-in"
    wait_exit "$winsim" 30 || fail "the stand-in did not end"
}

# The unpacked zip in folder $1 holds exactly the files its guide lists under "What is in this
# package" (written with Windows' backslashes), "*.wav" standing for the sound file of each
# callout of the catalogue, and no other.
check_package() {
    local package=$1 listed expected_sounds found
    listed=$(tr -d '\r' < "$package/Tarvik.txt" |
        sed -n '/^What is in this package$/,/^[A-Z].*[a-z]$/p' | sed -n 's/^    \([^ ]\+\) .*/\1/p' |
        tr '\\' /)
    [[ -n $listed ]] || fail "the guide lists no files under \"What is in this package\""
    expected_sounds=$(sed -n '/CalloutNames\[CalloutCount\] = {/,/^};/p' \
        "$here/../../callouts/callouts.cpp" | grep -o '"[^"]*"' | tr -d '"' | sed 's/$/.wav/' | sort)
    [[ $(wc -l <<< "$expected_sounds") -eq 59 ]] || fail "the catalogue does not name 59 callouts"
    found=$(cd "$package" && find . -type f | sed 's|^\./||' | sort)
    diff -u <(grep -v '\.wav$' <<< "$found") <(grep -v '^\*\.wav$' <<< "$listed" | sort) ||
        fail "the zip's files (-) and the guide's list (+) differ"
    grep -qx '\*\.wav' <<< "$listed" || fail "the guide does not list the sound files"
    diff -u <(grep '\.wav$' <<< "$found") <(echo "$expected_sounds") ||
        fail "the zip's sound files (-) are not the catalogue's 59 callouts (+)"
}

step "Wine prefix in $WINEPREFIX"
boot_wine
# One virtual desktop for every program of the prefix: Wine draws the window frames itself, so
# the screenshots show the captions.
wine_reg 'HKCU\Software\Wine\Explorer' Desktop Default
wine_reg 'HKCU\Software\Wine\Explorer\Desktops' Default 800x600
restart_wineserver
# The window frames' button glyphs come from Marlett, which this Wine does not find by itself.
marlett=/usr/share/wine/fonts/marlett.ttf
[[ -f $marlett ]] && cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/"

mkdir -p "$folder"
cp "$build/app/windows/Tarvik.exe" "$build/tools/winsim/tarvik-winsim.exe" \
    "$build/tools/winsim/tarvik-windriver.exe" "$build/tools/winsim/tarvik-layercheck.exe" \
    "$here/landing/r4.csv" \
    "$here/landing/Tarvik.ini" "$here/landing/flight.csv" "$folder/"
cd "$folder"

step "0. What Tarvik.exe carries: version, icon images, About string, manifest"
driver resources Tarvik.exe | tr -d '\r' > resources.txt || fail "cannot read the resources"
diff -u "$here/resources.txt" resources.txt || fail "the resources differ"

step "0b. The edges of the Win32 layer"
timeout 90 wine "$folder/tarvik-layercheck.exe" | tr -d '\r' || fail "the Win32 layer check failed"

step "1. Without a simulator: waiting; Enter (the Close button) ends the program"
wine Tarvik.exe & pids+=($!)
tarvik=$!
driver wait "Tarvik V2.0" 120 || fail "no window with the caption \"Tarvik V2.0\""
text=$(driver wait-text "Tarvik V2.0" 1000 "Waiting for connection with FS..." 20) ||
    fail "status line \"$text\", not \"Waiting for connection with FS...\""
driver key "Tarvik V2.0" 1 0x0D || fail "cannot press Enter"
wait_exit "$tarvik" 30 || fail "Tarvik.exe still running 30 s after Enter"
[[ $status -eq 0 ]] || fail "Tarvik.exe ended with status $status after Enter"

step "1b. A stand-in of class UIPCMAIN started later is found; Escape ends the program"
wine Tarvik.exe & pids+=($!)
tarvik=$!
driver wait-text "Tarvik V2.0" 1000 "Waiting for connection with FS..." 120 ||
    fail "status line not \"Waiting for connection with FS...\""
log="$folder/uipc.log"
wine tarvik-winsim.exe --uipc --log uipc.log flight.csv & pids+=($!)
winsim=$!
text=$(driver wait-text "Tarvik V2.0" 1000 "Connected with FS!" 60) ||
    fail "status line \"$text\" once the stand-in runs, not \"Connected with FS!\""
driver key "Tarvik V2.0" 1 0x1B || fail "cannot press Escape"
wait_exit "$tarvik" 30 || fail "Tarvik.exe still running 30 s after Escape"
[[ $status -eq 0 ]] || fail "Tarvik.exe ended with status $status after Escape"
driver close class:UIPCMAIN || fail "cannot close the stand-in"
wait_exit "$winsim" 30 || fail "the stand-in did not end"
log="$folder/winsim.log"

[[ ! -e Flights ]] || fail "a Flights folder without RecordFlights"

step "2. Beside the stand-in: a short landing, recorded"
printf 'RecordFlights=1\n' >> Tarvik.ini
wine tarvik-winsim.exe --log winsim.log flight.csv & pids+=($!)
winsim=$!
driver wait class:FS98MAIN 120 || fail "the stand-in's window did not appear"
wine Tarvik.exe & pids+=($!)
tarvik=$!
driver wait "Tarvik V2.0" 120 || fail "no window with the caption \"Tarvik V2.0\""
text=$(driver wait-text "Tarvik V2.0" 1000 "Connected with FS!" 8) ||
    fail "status line \"$text\", not \"Connected with FS!\""
sleep 0.5
import -window root "$artifacts/main-dialog.png" || fail "no screenshot of the main dialog"

for command in 0x0010 0x0013; do
    driver syscommand "Tarvik V2.0" "$command" || fail "cannot send system command $command"
    driver wait "About Tarvik" 20 || fail "system command $command opened no About box"
    if [[ $command == 0x0010 ]]; then
        sleep 0.5
        import -window root "$artifacts/about-box.png" || fail "no screenshot of the About box"
    else
        # The monitor keeps running while the About box is open: its message loop delivers the
        # timer, so the first callout of the approach arrives meanwhile.
        wait_log "$log" " callout 37 " 30 || true
        driver wait "About Tarvik" 0 || fail "the About box closed by itself"
        grep -q " callout 37 " "$log" || fail "no callout while the About box was open"
    fi
    driver close "About Tarvik" || fail "cannot close the About box"
    driver gone "About Tarvik" 20 || fail "the About box did not close"
done

wait_landing_report 60 "Updated 2 runways."

step "Closing the main window"
close_tarvik_and_stand_in
cp "$log" "$artifacts/winsim.log"

step "What the stand-in received"
cat "$log"
# The callouts and the report in order, each within 5 ticks (1 s) of the offline replay's: the
# program's 200 ms timer drives it, and a busy machine may delay a few of its ticks.
"$here/compare_timeline.sh" "$here/landing/expected.txt" "$log" || fail "timeline differs"
grep -q "^[0-9.]* 0 connected$" "$log" || fail "the stand-in saw no first exchange"
if grep -q " error " "$log"; then
    fail "the stand-in received something malformed"
fi

step "2b. The recorded flight flown again offline"
flights=(Flights/*.csv)
[[ ${#flights[@]} -eq 1 && -f ${flights[0]} ]] || fail "not one recorded flight: ${flights[*]}"
recorded=${flights[0]}
cp "$recorded" "$artifacts/recorded-flight.csv"
grep -q "^tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lat_raw,lon_raw,vs_raw$" "$recorded" ||
    fail "no flight-file header in $recorded"
# What Tarvik.exe said, by its own ticks, in the comment lines of the recording.
sed -n 's/^# \([0-9]* \(callout\|message\) \)/\1/p' "$recorded" | tr -d '\r' > recorded.txt
[[ -s recorded.txt ]] || fail "the recording names no callout"
# It carries its settings and runways: flown from a folder with another runway file and no
# Tarvik.ini, it gives what Tarvik.exe said.
mkdir -p "$scratch/elsewhere"
printf 'FAR,090,-45.0,170.0,0,90.0,9000,ASP,150,0,,,0\n' > "$scratch/elsewhere/r4.csv"
"$replay" --dir "$scratch/elsewhere" "$recorded" > replayed-all.txt ||
    fail "the replay of $recorded failed"
grep -E '^[0-9]+ (callout|message) ' replayed-all.txt > replayed.txt || true
diff -u recorded.txt replayed.txt || fail "the replay of the recorded flight differs"
"$here/compare_timeline.sh" recorded.txt "$log" || fail "the stand-in heard another timeline"
cp "$here/landing/Tarvik.ini" Tarvik.ini

step "2c. Whole phrases: a late final beside the stand-in, recorded"
phrases="$here/../scenarios/whole_phrases_late_final_unstable"
mv r4.csv landing-r4.csv
mv Flights landing-flights
cp "$phrases/r4.csv" r4.csv
cp "$phrases/flight.csv" phrases.csv
printf '[TARV]\nRecordFlights=1\n[Callouts]\nWholePhrases=1\n' > Tarvik.ini
start_flight phrases.log phrases.csv
wait_landing_report 60 "Updated 1 runways."
close_tarvik_and_stand_in
cp "$log" "$artifacts/phrases.log"
# The golden timeline of the mode: "Unstable" 6 ticks after the runway's number, not between
# "Approaching" and the number as by default.
grep -E '^[0-9]+ (callout|message) ' "$phrases/expected.txt" > phrases-expected.txt
"$here/compare_timeline.sh" phrases-expected.txt "$log" || fail "the whole phrases' timeline differs"
flights=(Flights/*.csv)
[[ ${#flights[@]} -eq 1 && -f ${flights[0]} ]] || fail "not one recorded flight: ${flights[*]}"
tr -d '\r' < "${flights[0]}" | grep -qx '# \[Callouts\] WholePhrases=1' ||
    fail "the recording does not keep WholePhrases=1"
# Replayed in a folder whose settings lack the key: the recording's own section holds.
cp "$here/landing/Tarvik.ini" Tarvik.ini
sed -n 's/^# \([0-9]* \(callout\|message\) \)/\1/p' "${flights[0]}" | tr -d '\r' > recorded.txt
"$replay" --dir "$folder" "${flights[0]}" > replayed-all.txt || fail "the replay of ${flights[0]} failed"
grep -E '^[0-9]+ (callout|message) ' replayed-all.txt > replayed.txt || true
diff -u recorded.txt replayed.txt || fail "the replay of the recorded whole phrases differs"
rm -r Flights
mv landing-flights Flights
mv landing-r4.csv r4.csv

step "2d. Settings per aircraft: the section of the title the stand-in serves"
scenario=$here/../scenarios/aircraft_takeoff_light
mkdir aircraft
cp Tarvik.exe tarvik-winsim.exe "$scenario/r4.csv" "$scenario/flight.csv" aircraft/
sed 's/^\[TARV\]$/[TARV]\nRecordFlights=1/' "$scenario/Tarvik.ini" > aircraft/Tarvik.ini
log="$folder/aircraft/winsim.log"
(cd aircraft && wine tarvik-winsim.exe --log winsim.log flight.csv) & pids+=($!)
winsim=$!
driver wait class:FS98MAIN 120 || fail "the stand-in's window did not appear"
wine aircraft/Tarvik.exe & pids+=($!)
tarvik=$!
wait_log "$log" " end of flight" 90 || fail "the take-off did not end within 90 s"
sleep 1
close_tarvik_and_stand_in
cat "$log"
grep -E '^[0-9]+ (callout|message) ' "$scenario/expected.txt" > aircraft/expected.txt
"$here/compare_timeline.sh" aircraft/expected.txt "$log" || fail "timeline differs"
grep -q " callout 54 Flaps" "$log" && fail "\"Flaps\" said under [Aircraft Cessna 172]"
grep -q "^# aircraft Cessna Skyhawk 172SP" aircraft/Flights/*.csv ||
    fail "the recording does not keep the title"
log="$folder/winsim.log"

step "3. No r4.csv: the message box and the Open dialog, Cancel, then a picked file"
mkdir data
mv r4.csv "data/My Runways.csv"
cp "$here/taxi/flight.csv" taxi.csv
start_flight taxi.log taxi.csv
for answer in cancel pick; do
    text=$(driver wait-text Tarvik 65535 "Cannot open data file! [r4.csv]" 60) ||
        fail "message box \"$text\", not \"Cannot open data file! [r4.csv]\""
    driver command Tarvik 1 || fail "cannot press OK in the message box"
    driver wait Open 60 || fail "no Open dialog after the message box"
    if [[ $answer == cancel ]]; then
        driver command Open 2 || fail "cannot press Cancel in the Open dialog"
    else
        sleep 1  # the dialog fills its folder view after it appears
        import -window root "$artifacts/open-dialog.png" || fail "no screenshot of the Open dialog"
        driver settext Open 1148 "$(winepath -w "$folder/data/My Runways.csv")" ||
            fail "cannot type the file name"
        driver command Open 1 || fail "cannot press Open in the Open dialog"
    fi
    driver gone Open 20 || fail "the Open dialog did not close"
done
text=$(driver wait-text "Tarvik V2.0" 1000 "Updated 2 runways." 20) ||
    fail "status line \"$text\" after picking the runway file, not \"Updated 2 runways.\""
close_tarvik_and_stand_in

step "4. As a user: the zip unpacked as it is"
user="$scratch/user"
mkdir "$user"
unzip -q "$build"/Tarvik-*-win64.zip -d "$user" || fail "cannot unpack the zip"
check_package "$user/Tarvik"

step "4b. A landing at Munich on the zip's own runway file, settings and sounds"
cp "$here/../linux/data/eddm-landing.csv" "$folder/"  # the flight, for the stand-in alone
log="$folder/user.log"
wine tarvik-winsim.exe --check-sounds --log user.log eddm-landing.csv & pids+=($!)
winsim=$!
driver wait class:FS98MAIN 120 || fail "the stand-in's window did not appear"
wine "$user/Tarvik/Tarvik.exe" & pids+=($!)
tarvik=$!
wait_landing_report 90 "Updated 10 runways."
close_tarvik_and_stand_in
cp "$log" "$artifacts/user.log"
cat "$log"
"$here/compare_timeline.sh" "$here/world/expected.txt" "$log" || fail "timeline differs"
if grep " error " "$log"; then
    fail "a sound file requested is not in the package, or the stand-in received something malformed"
fi

echo "PASS: Wine end-to-end (screenshots in $artifacts)"
