#!/usr/bin/env bash
# The main job: Tarvik flies beside a simulator. Builds tarvik and tarvik-sim, starts both side by
# side on a circuit at Munich (EDDM, runway 26R) flown in real time in about six minutes, shows
# what the pilot hears as it happens, and ends with a summary. Works without a terminal.
# On a desktop with a PulseAudio server (or PipeWire's PulseAudio service) the callouts are played
# through it, and the summary says so.
# For the tests only: TARVIK_DEMO_BUILD=DIR uses the programs already built in DIR (nothing is
# installed or built; the run's files go to DIR/demo-run) and TARVIK_DEMO_FLIGHT=FILE flies FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

flight=${TARVIK_DEMO_FLIGHT:-demo/eddm-circuit.csv}
build=${TARVIK_DEMO_BUILD:-build/release}
run=build/demo-run

if [[ -n ${TARVIK_DEMO_BUILD:-} ]]; then
    run=$build/demo-run
else
    scripts/install-deps.sh
    echo "=== building (release)"
    cmake --preset release >/dev/null
    cmake --build --preset release --target tarvik tarvik-sim tarvik-replay tarvik-voice
fi

# The program reads its settings and runways from its own folder: give it one, as a user would.
rm -rf "$run"
mkdir -p "$run/runtime"
chmod 700 "$run/runtime"
cp "$build/app/linux/tarvik" demo/r4.csv demo/Tarvik.ini "$run/"
# The 59 callout sounds beside the program, where it asks the simulator side to play them from.
cp "$build"/voice/*.wav "$run/"
# The desktop's sound server is found through the user's runtime folder, which the demo replaces
# below: name it to the players first (PULSE_SERVER, when set, already names it).
pulse=${PULSE_SERVER:-}
if [[ -z $pulse && -S ${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native ]]; then
    pulse=unix:$XDG_RUNTIME_DIR/pulse/native
fi
audio_output=()
if [[ -n $pulse ]]; then
    export PULSE_SERVER=$pulse
    audio_output=(--audio pulse)
fi
# A runtime folder of its own, so the demo never meets another simulator of this user.
XDG_RUNTIME_DIR="$(cd "$run/runtime" && pwd)"
export XDG_RUNTIME_DIR

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

if [[ $flight != demo/eddm-circuit.csv ]]; then
    echo
    echo "=== The flight: $flight, in real time"
else
    cat <<EOF

=== The demo flight: Munich (EDDM), a circuit from runway 26R and back, about six minutes
Taxi at 18 kt to 26R and line up with the flaps forgotten (set after the "Flaps" callout), take
off at 145 kt, climb at 2500 fpm in standard-rate turns to a 2300 ft right-hand downwind, turn
base and final, join a 3-degree final at 800 ft 2 NM out, but at 180 kt where 165 is the most
("Too Fast", then "Unstable" at 450 ft: a real crew would go around here), float far down the
runway ("Deep Landing"), roll out long ("4000 Remaining") and vacate by a high-speed exit (the
landing report).
tarvik (the program) and tarvik-sim (the simulator stand-in) run side by side in real time.
Below: what the pilot hears and reads, at its flight time; where the aircraft is, every 20 s;
and tarvik's status line as it changes.

EOF
fi

: >"$run/heard.txt"  # there before tail looks for it
# The stand-in waits for the program and flies the flight from its first request on. It plays
# each callout on the default audio output as it arrives (silently where there is none) and
# writes the whole flight's audio to heard.wav at the end.
"$build/tools/sim/tarvik-sim" "${audio_output[@]}" --show 20 --wav "$run/heard.wav" "$flight" \
    >"$run/heard.txt" 2>"$run/sim.log" &
sim=$!
pids+=("$sim")
tail -n +1 -f "$run/heard.txt" --pid "$sim" | sed -u -e '/^tarvik-sim:/d' \
    -e 's/^\(\[[0-9:.]*\]\) [0-9]* callout [0-9]* \(.*\)$/\1  pilot hears   "\2"/' \
    -e 's/^\(\[[0-9:.]*\]\) [0-9]* message \(.*\)$/\1  on screen     \2/' \
    -e 's/^\(\[[0-9:.]*\]\) [0-9]* aircraft \(.*\)$/\1  (aircraft     \2)/' &
pids+=("$!")
# tarvik starts once the stand-in serves, as a pilot starts it beside a running simulator.
for _ in $(seq 100); do
    [[ -S "$XDG_RUNTIME_DIR/tarvik-FS98MAIN.socket" ]] && break
    sleep 0.1
done

: >"$run/tarvik.log"  # there before tail looks for it
"$run/tarvik" </dev/null >"$run/tarvik.log" 2>&1 &
tarvik=$!
pids+=("$tarvik")
tail -n +1 -f "$run/tarvik.log" --pid "$tarvik" | sed -u 's/^/            tarvik shows  /' &
pids+=("$!")

# The flight lasts about six minutes; anything far beyond is a fault.
if ! timeout 480 tail -f /dev/null --pid "$sim"; then
    echo "demo: the flight did not end in time" >&2
    exit 1
fi
wait "$sim" || { echo "demo: tarvik-sim failed:" >&2; cat "$run/sim.log" >&2; exit 1; }
sleep 0.5  # let the last lines show
kill -TERM "$tarvik"
status=0
wait "$tarvik" || status=$?

callouts=$(grep -c ' callout ' "$run/heard.txt" || true)
report=$(sed -n 's/^\[[0-9:.]*\] [0-9]* message //p' "$run/heard.txt" | tail -n 1)
why=$(sed -n 's/.*no audio output (\(.*\)).*/\1/p' "$run/sim.log" | head -n 1)
if [[ -n $why ]]; then
    live="not played: no audio output on this machine ($why)"
elif [[ -n $pulse ]]; then
    live="played through the PulseAudio server at $pulse as they came"
else
    live="played on the default audio output as they came"
fi
audio="none written"
[[ -s $run/heard.wav ]] && audio="$run/heard.wav (every callout at its flight time)"
# tarvik's buffers carry its process id in hexadecimal: count only this run's.
leftover=$(find /dev/shm -maxdepth 1 -name "FsasmLib:IPC:$(printf '%X' "$tarvik"):*" 2>/dev/null |
    wc -l)
cat <<EOF

=== Summary
Callouts heard:  $callouts
Landing report:  ${report:-none}
Callouts live:   $live
Flight's audio:  $audio
tarvik ended:    exit status $status after SIGTERM; shared buffers left behind: $leftover
Files of this run are in $run (heard.txt: every callout and message with its tick;
tarvik.log: tarvik's window). Check the flight offline with
    $build/tools/replay/tarvik-replay --dir $run $flight
EOF
[[ $status -eq 0 && $callouts -gt 0 && -n $report && -s $run/heard.wav ]]
