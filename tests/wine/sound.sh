#!/usr/bin/env bash
# Tarvik.exe heard under Wine: the zip unpacked as a user would, PlaySoundsLocally=1 in its
# Tarvik.ini, beside the stand-in flying the landing at Munich (callouts at flight ticks 40 to
# 80, "Unstable" cut off by "Too High" two ticks after it). First without any sound server: the
# same callouts on time, as with PlaySoundsLocally=0. Then Wine plays through its PulseAudio
# driver (winepulse, chosen in the prefix's registry) into a PulseAudio server of the test's own
# (a null sink, private runtime folder and cookie); the sink's monitor is recorded while the
# flight runs. The stand-in logs each sound request on the system clock (--clock), so the
# recording and the requests share one time line. Then:
#   - the stand-in received the offline replay's callouts in order, each within 5 ticks;
#   - the recording holds each callout (found by correlation with its .wav file) in the order
#     requested, starting between 50 ms before and MAX_LATENCY_MS (default 1000) after its
#     request, whole, or cut off where the next one starts, never mixed with it nor queued
#     behind it, and nothing else (tests/wine/callouts_heard.py, which says how; first it
#     judges made-up recordings of a right, a mixing, a queueing and a silent player).
# Last, the same flight with Volume=50 in section [Callouts] of Tarvik.ini: the same callouts on
# time, each heard at half the level of its file (the samples scaled before PlaySoundW).
# The recording (WAV), the stand-in's log and the analysis go to ARTIFACTS.
#
#   tests/wine/sound.sh BUILD_DIR ARTIFACTS
#
# MAX_LATENCY_MS sets the latency allowed; TARVIK_SOUND_TRACE=1 also writes Wine's trace of the
# PlaySoundW calls, the exchanges with the stand-in and the monitor's ticks to
# ARTIFACTS/playsound.trace and flies only the heard flight (for bench/wine/latency.sh).
# BUILD_DIR is the x86_64 mingw-w64 build (tarvik-winsim.exe, tarvik-windriver.exe, the zip).
# Everything (Wine prefix, sound server, recording) lives in a scratch folder, removed at the
# end; the sound server is stopped at the end even on failure. Every wait is bounded.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"

parse_args 2 "$@"
# Debian's interpreter, which has python3-numpy (another python3 may come first on PATH).
python=/usr/bin/python3

need_tools wine wineserver wineboot xvfb-run unzip pulseaudio pactl parec sox
"$python" -c "import numpy" 2>/dev/null || { echo "FAIL: python3-numpy is not installed" >&2; exit 1; }
own_display TARVIK_SOUND_DISPLAY "$@"

new_prefix tarvik-wine-sound
# The sound server's and its clients' private places: socket, cookie, no autospawn.
export XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME="$scratch/config"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
export PULSE_COOKIE="$XDG_CONFIG_HOME/pulse/cookie" PULSE_CLIENTCONFIG="$scratch/client.conf"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
echo "autospawn = no" > "$PULSE_CLIENTCONFIG"
sim="$scratch/sim"
windriver="$sim/tarvik-windriver.exe"
log=""
recording=""
pulse=""
recorder=""

# At the end, also the recorder and the sound server.
on_cleanup() {
    if [[ -n $recorder ]]; then
        kill "$recorder" 2>/dev/null || true
    fi
    if [[ -n $pulse ]]; then
        kill "$pulse" 2>/dev/null || true
        wait "$pulse" 2>/dev/null || true
    fi
}

# On failure: the stand-in's and the sound server's logs, kept.
on_failure() {
    [[ -f $log ]] && cp "$log" "$artifacts/$(basename "$log")"
    [[ -f $scratch/pulse.log ]] && cp "$scratch/pulse.log" "$artifacts/pulse.log"
}

# Flies the landing: the stand-in logging to $sim/$1, Tarvik.exe from the unpacked zip, until
# the landing report; then both are closed.
fly() {
    log="$sim/$1"
    (cd "$sim" && exec wine tarvik-winsim.exe --clock --log "$1" eddm-landing.csv) & pids+=($!)
    winsim=$!
    driver wait class:FS98MAIN 120 || fail "the stand-in's window did not appear"
    if [[ -n ${TARVIK_SOUND_TRACE:-} ]]; then
        # For the latency benchmark: when each PlaySoundW and SendMessageTimeoutW call and each
        # call of the timer callback (the monitor tick) began and returned (Wine's relay trace of
        # those two functions and of the window procedures, times in seconds).
        wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d 'PlaySoundW;SendMessageTimeoutW' /f \
            >/dev/null 2>&1 || fail "cannot ask Wine for the trace"
        WINEDEBUG=+timestamp,+relay wine "$user/Tarvik/Tarvik.exe" \
            2>"$artifacts/playsound.trace" &
    else
        wine "$user/Tarvik/Tarvik.exe" &
    fi
    pids+=($!)
    tarvik=$!
    wait_log "$log" " message " 90 || fail "no landing report within 90 s"
    driver close "Tarvik V2.0" || fail "cannot send WM_CLOSE"
    wait_exit "$tarvik" 30 || fail "Tarvik.exe still running 30 s after WM_CLOSE"
    driver close class:FS98MAIN || fail "cannot close the stand-in"
    wait_exit "$winsim" 30 || fail "the stand-in did not end"
}

step "Wine prefix in $WINEPREFIX, its sound through the PulseAudio driver"
boot_wine
wine_reg 'HKCU\Software\Wine\Drivers' Audio pulse
restart_wineserver

step "The zip unpacked, PlaySoundsLocally=1"
user="$scratch/user"
mkdir "$user" "$sim"
unzip -q "$build"/Tarvik-*-win64.zip -d "$user" || fail "cannot unpack the zip"
sed -i 's/^PlaySoundsLocally=0/PlaySoundsLocally=1/' "$user/Tarvik/Tarvik.ini"
grep -q "^PlaySoundsLocally=1" "$user/Tarvik/Tarvik.ini" ||
    fail "the zip's Tarvik.ini has no line PlaySoundsLocally=0 to change"
cp "$build/tools/winsim/tarvik-winsim.exe" "$build/tools/winsim/tarvik-windriver.exe" \
    "$here/../linux/data/eddm-landing.csv" "$sim/"

step "The check itself, on made-up recordings"
"$python" "$here/callouts_heard.py" selftest "$user/Tarvik" || fail "the check misjudges"

if [[ -z ${TARVIK_SOUND_TRACE:-} ]]; then
    step "No sound server yet: nothing to play on, the same flight"
    fly silent.log
    cat "$log"
    "$here/compare_timeline.sh" "$here/world/expected.txt" "$log" ||
        fail "timeline differs without a sound server"
fi

step "The sound server: a null sink at the callouts' rate, in $XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target="file:$scratch/pulse.log" \
    --load="module-null-sink sink_name=tarvik rate=16000 channels=1" \
    --load=module-native-protocol-unix & pulse=$!
for ((i = 0; i < 100; ++i)); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$pulse" 2>/dev/null || fail "the sound server did not start"
    sleep 0.1
done
pactl info | grep -q "^Default Sink: tarvik$" || fail "the sound server's default sink is not ours"

# Flies the landing while the sink's monitor is recorded into $scratch/$1.raw, the stand-in
# logging to $2; the log and the recording (as WAV) are kept in ARTIFACTS.
fly_heard() {
    recording="$scratch/$1.raw"
    "$python" "$here/callouts_heard.py" record tarvik.monitor 16000 "$recording" & recorder=$!
    for ((i = 0; i < 100; ++i)); do
        [[ -s $recording ]] && break
        sleep 0.1
    done
    [[ -s $recording ]] || fail "the recorder records nothing"
    fly "$2"
    kill -TERM "$recorder"
    wait "$recorder" || fail "the recorder failed"
    recorder=""
    cp "$log" "$artifacts/$2"
    sox -t raw -r 16000 -e signed -b 16 -c 1 "$recording" "$artifacts/$1.wav" ||
        fail "cannot write the recording"
    cp "$recording.time" "$artifacts/$1.time"
}

step "The landing at Munich, heard and recorded"
fly_heard heard winsim.log

step "What the stand-in received"
cat "$log"
timeline=ok
"$here/compare_timeline.sh" "$here/world/expected.txt" "$log" || timeline=differs

step "What was heard"
"$python" "$here/callouts_heard.py" check "$log" "$user/Tarvik" "$recording" \
    --max-latency "${MAX_LATENCY_MS:-1000}" --report "$artifacts/heard.txt" ||
    fail "the callouts were not heard as requested"
[[ $timeline == ok ]] || fail "timeline differs"

if [[ -z ${TARVIK_SOUND_TRACE:-} ]]; then
    step "Volume=50 in section [Callouts]: the same callouts, heard at half their level"
    sed -i 's/^; \[Callouts\]/[Callouts]/; s/^; Volume=60/Volume=50/' "$user/Tarvik/Tarvik.ini"
    grep -q "^\[Callouts\]" "$user/Tarvik/Tarvik.ini" && grep -q "^Volume=50" "$user/Tarvik/Tarvik.ini" ||
        fail "the zip's Tarvik.ini has no lines \"; [Callouts]\" and \"; Volume=60\" to change"
    fly_heard half half.log
    "$here/compare_timeline.sh" "$here/world/expected.txt" "$log" || fail "timeline differs at Volume=50"
    "$python" "$here/callouts_heard.py" check "$log" "$user/Tarvik" "$recording" \
        --max-latency "${MAX_LATENCY_MS:-1000}" --report "$artifacts/half.txt" --gain 0.5 ||
        fail "the callouts were not heard at half their level"
fi

echo "PASS: Tarvik.exe heard through Wine's PulseAudio driver, at full and half volume (recordings in $artifacts)"
