#!/usr/bin/env bash
# Tarvik beside a real FlightGear: a take-off and an approach and landing at Honolulu (PHNL 08L)
# in the Cessna 172P, flown by the outside pilot tests/flightgear/pilot.py, with FlightGear
# headless on a virtual X display of its own, started with tarvik-fg and tarvik by the one
# command tarvik-flightgear, and tarvik recording its flights. Checks that the callouts and the
# landing report heard live (tarvik-fg's output) are those tarvik-replay gives for tarvik's
# recording, in order and within two ticks; prints both timelines; takes a screenshot of
# FlightGear's screen with the landing report; checks that tarvik-flightgear left nothing behind.
#
#   scripts/test-flightgear.sh [--no-install] [--no-build] [--build DIR] [--only takeoff|landing]
#
#   --no-install  do not install packages (FlightGear, Xvfb, D-Bus, ImageMagick, build tools)
#   --no-build    use the programs already in the build folder
#   --build DIR   the build folder (default build/debug, configured with the debug preset)
#   --only F      fly only the take-off or only the landing
#
# Results in DIR/flightgear-live/: per flight the logs of tarvik-flightgear, fgfs, tarvik-fg,
# tarvik and the pilot, the replay's output, the capture of FlightGear's stream (*.fgstream),
# tarvik's user folders (config/, and data/ with the runway file and the recordings,
# data/tarvik/Flights), and landing-report.png. Exit status 0 when every flight flew and every
# timeline agreed, 1 otherwise, 2 on a bad command line. Every process it starts is ended on exit,
# however it ends.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/debug
install=1
compile=1
flights="takeoff landing"
while [[ $# -gt 0 ]]; do
    case $1 in
        --no-install) install=0 ;;
        --no-build) compile=0 ;;
        --build) build=$(realpath -m "$2"); shift ;;
        --only) [[ $2 == takeoff || $2 == landing ]] || { echo "--only: takeoff or landing" >&2; exit 2; }
                flights=$2; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "test-flightgear.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

started=$(date +%s)
say() { printf '[%4ds] %s\n' $(($(date +%s) - started)) "$*"; }

# --- Packages ----------------------------------------------------------------------------------
if [[ $install == 1 ]]; then
    say "installing what is missing"
    "$root/scripts/install-deps.sh"
    missing=()
    for package in flightgear xvfb dbus imagemagick python3; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    if [[ ${#missing[@]} -gt 0 ]]; then
        as_root=()
        [[ $(id -u) -eq 0 ]] || as_root=(sudo)
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
            install -y -qq --no-install-recommends "${missing[@]}"
    fi
fi
installed=$(date +%s)

fgfs=$(command -v fgfs || echo /usr/games/fgfs)
for tool in "$fgfs" Xvfb dbus-run-session import python3; do
    command -v "$tool" >/dev/null || { echo "test-flightgear.sh: $tool is missing" >&2; exit 1; }
done

# --- Build -------------------------------------------------------------------------------------
if [[ $compile == 1 ]]; then
    say "building tarvik, tarvik-fg, tarvik-replay, tarvik-runway-convert, the voice pack and the" \
        "world runway file"
    if [[ ! -f $build/build.ninja ]]; then
        [[ $build == "$root/build/debug" ]] || { echo "--build $build is not configured" >&2; exit 1; }
        (cd "$root" && cmake --preset debug >/dev/null)
    fi
    cmake --build "$build" -j2 --target tarvik tarvik-fg tarvik-replay tarvik-runway-convert \
        tarvik-voice tarvik-world-runways >/dev/null
fi
for file in app/linux/tarvik tools/fg/tarvik-fg tools/fg/tarvik-fgfs.sh \
            tools/fg/tarvik-flightgear tools/runway_convert/tarvik-runway-convert \
            tools/replay/tarvik-replay data/r4.csv; do
    [[ -e $build/$file ]] || { echo "test-flightgear.sh: $build/$file is missing" >&2; exit 1; }
done
built=$(date +%s)

# --- The run's folder, display, ports and clean-up ---------------------------------------------
out=$build/flightgear-live
rm -rf "$out"
mkdir -p "$out"
runtime=$(mktemp -d /tmp/tarvik-fgtest.XXXXXX)   # tarvik's link lives here: no one else's
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime

pids=()     # every process started, each the leader of its own process group
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    sleep 1
    for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

start() {   # start LOG COMMAND...: in a process group of its own, remembered for the clean-up
    local log=$1
    shift
    setsid "$@" >"$log" 2>&1 &
    pids+=($!)
}
stop() {    # stop PID [SECONDS]: SIGTERM to its group, SIGKILL after SECONDS (default 10)
    local pid=$1 i
    kill -TERM -- "-$pid" 2>/dev/null || return 0
    for i in $(seq $((${2:-10} * 2))); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.5; done
    kill -KILL -- "-$pid" 2>/dev/null || true
}

free_port() {   # a port the kernel has free for both UDP and TCP
    python3 -c 'import socket
while True:
    t = socket.socket(); t.bind(("127.0.0.1", 0)); port = t.getsockname()[1]
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        u.bind(("127.0.0.1", port)); break
    except OSError:
        pass
print(port)'
}

# A virtual X display of our own: Xvfb picks a free number and writes it to the pipe.
exec {display_pipe}<> <(:)
setsid Xvfb -displayfd "$display_pipe" -screen 0 1024x768x24 -nolisten tcp \
    >"$out/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$display_pipe" display_number ||
    { echo "test-flightgear.sh: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }
export DISPLAY=:$display_number
say "virtual display $DISPLAY"

# The Linux flights start through tarvik-flightgear, as a user does: tarvik runs from the build
# folder on the user's own folders, here the run's. tarvik-flightgear makes the runway file from
# FlightGear's apt.dat on the first flight. Settings: recording on. $program is the folder the
# replay reads the same settings and runway file from.
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
mkdir -p "$XDG_CONFIG_HOME/tarvik" "$out/tarvik"
printf '[TARV]\nRecordFlights=1\n' >"$XDG_CONFIG_HOME/tarvik/Tarvik.ini"
program=$out/tarvik
ln -s "$XDG_CONFIG_HOME/tarvik/Tarvik.ini" "$XDG_DATA_HOME/tarvik/r4.csv" "$program/"
recordings=$XDG_DATA_HOME/tarvik/Flights

# FlightGear headless: nothing drawn but the 2-D overlay (the terrain still loads, so the height
# above ground and the wheels on the ground stay right), 20 frames a second at most.
fg_options=(--aircraft=c172p --airport=PHNL --runway=08L --state=auto
            --prop:/sim/rendering/draw-mask/terrain=false
            --prop:/sim/rendering/draw-mask/models=false
            --prop:/sim/rendering/draw-mask/aircraft=false
            --prop:/sim/rendering/draw-mask/clouds=false
            --prop:/sim/rendering/shaders/skydome=false --max-fps=20
            --disable-sound --disable-ai-traffic --disable-real-weather-fetch --timeofday=noon)
# From above 2000 ft, where tarvik takes the flight for airborne, down a 3 degree path to 08L.
landing_options=(--offset-distance=5 --altitude=2400 --vc=65 --in-air)

failures=0
fly() {    # fly takeoff|landing
    local flight=$1 pilot_flight=$1 extra=()
    [[ $flight == landing ]] && { pilot_flight=land; extra=("${landing_options[@]}"); }
    local udp telnet pilot_udp capture_udp
    udp=$(free_port); telnet=$(free_port); pilot_udp=$(free_port); capture_udp=$(free_port)
    say "$flight: tarvik-flightgear starts tarvik-fg, tarvik and FlightGear (udp $udp," \
        "telnet $telnet)"
    local before
    before=$(ls "$recordings" 2>/dev/null || true)
    # Each flight's logs in a state folder of its own, copied out as FLIGHT-*.log at the end.
    local logs=$out/state-$flight/tarvik/flightgear
    start "$out/$flight-launcher.log" env XDG_STATE_HOME="$out/state-$flight" \
        TARVIK_FG_UDP_PORT="$udp" TARVIK_FG_TELNET_PORT="$telnet" TARVIK_FG_AUDIO=null \
        TARVIK_FG_TIMEOUT=30 FGFS="$fgfs" "$build/tools/fg/tarvik-flightgear" \
        --data="$root/tests/flightgear" \
        "--generic=socket,out,10,127.0.0.1,$pilot_udp,udp,tarvik-pilot" \
        "--generic=socket,out,5,127.0.0.1,$capture_udp,udp,tarvik" \
        "${fg_options[@]}" "${extra[@]}"
    local launcher=${pids[-1]}
    local fg_started
    fg_started=$(date +%s)
    until grep -q "^started   fgfs" "$out/$flight-launcher.log"; do
        if ! kill -0 "$launcher" 2>/dev/null; then
            sed 's/^/    /' "$out/$flight-launcher.log"
            say "$flight: tarvik-flightgear did not start FlightGear"
            failures=$((failures + 1))
            return
        fi
        sleep 0.5
    done
    sed 's/^/    /' "$out/$flight-launcher.log"
    if [[ $flight == landing ]]; then
        # FlightGear shows a message for a few seconds only: the screenshot is taken as soon as
        # tarvik-fg has sent the landing report (shown once the aircraft has slowed and left the
        # runway), while the pilot still brings it to a stop.
        start "$out/screenshot.log" bash -c 'until grep -qs "] message " "$1"; do sleep 0.5; done
            sleep 1.5; import -display "$2" -window root "$3"' _ "$logs/tarvik-fg.log" \
            "$DISPLAY" "$out/landing-report.png"
    fi
    say "$flight: the pilot flies (log: $out/$flight-pilot.log)"
    local pilot_ok=1
    python3 "$root/tests/flightgear/pilot.py" "$pilot_flight" --runways "$program/r4.csv" \
        --stream-port "$pilot_udp" --telnet "127.0.0.1:$telnet" --timeout 900 \
        --capture "$capture_udp" "$out/phnl-$flight.fgstream" \
        --capture-header "made $(date -u '+%Y-%m-%d %H:%M UTC') by scripts/test-flightgear.sh" \
        --capture-header "FlightGear $(dpkg-query -W -f='${Version}' flightgear 2>/dev/null || echo '?')" \
        --capture-header "fgfs ${fg_options[*]} ${extra[*]} --data=DIR --generic=socket,out,5,127.0.0.1,PORT,udp,tarvik" \
        --capture-header "flown: $flight at PHNL 08L by tests/flightgear/pilot.py $pilot_flight" \
        >"$out/$flight-pilot.log" 2>&1 || pilot_ok=0
    sed 's/^/    pilot: /' "$out/$flight-pilot.log" | grep -v ' vacating \[\| approach \[\| climb \[\| roll-out \[\| take-off roll \[' || true
    [[ $pilot_ok == 1 ]] || { say "$flight: the pilot FAILED"; failures=$((failures + 1)); }
    say "$flight: FlightGear ready and flown in $(($(date +%s) - fg_started)) s"
    if [[ $flight == landing ]]; then
        local i
        for i in $(seq 30); do [[ -s $out/landing-report.png ]] && break; sleep 1; done
        if [[ -s $out/landing-report.png ]]; then
            say "$flight: screenshot $out/landing-report.png"
        else
            say "$flight: no screenshot (no landing report sent?)"
        fi
    fi
    # As Ctrl-C would: tarvik-flightgear ends the three and leaves nothing of theirs behind.
    stop "$launcher" 60
    local log
    for log in tarvik-fg:bridge tarvik:tarvik fgfs:fgfs; do
        cp "$logs/${log%:*}.log" "$out/$flight-${log#*:}.log"
    done
    local left="" pid
    for pid in $(sed -n 's/^started  *[^ ]* (pid \([0-9]*\).*/\1/p' "$out/$flight-launcher.log"); do
        [[ -e /proc/$pid ]] && left+=" process $pid"
    done
    [[ -e $runtime/tarvik-FS98MAIN.socket ]] && left+=" the window socket"
    if [[ -n $left ]] || ! grep -q "^tarvik-fg: stopped: " "$out/$flight-bridge.log"; then
        say "$flight: tarvik-flightgear did not end everything:${left:- no summary of tarvik-fg}"
        failures=$((failures + 1))
    fi
    local recording
    recording=$(comm -13 <(printf '%s\n' $before | sort) <(ls "$recordings" 2>/dev/null | sort) |
                tail -1)
    if [[ -z $recording ]]; then
        say "$flight: tarvik recorded nothing"
        failures=$((failures + 1))
        return
    fi
    "$build/tools/replay/tarvik-replay" --dir "$program" "$recordings/$recording" \
        >"$out/$flight-replay.txt"
    echo "  $flight: live (tarvik-fg) against the replay of data/tarvik/Flights/$recording:"
    if python3 "$root/tests/flightgear/compare_timelines.py" "$out/$flight-bridge.log" \
        "$out/$flight-replay.txt" | sed 's/^/    /'; then
        :
    fi
    if ! python3 "$root/tests/flightgear/compare_timelines.py" "$out/$flight-bridge.log" \
        "$out/$flight-replay.txt" >/dev/null; then
        say "$flight: the live callouts are NOT those of the replay"
        failures=$((failures + 1))
    fi
    if [[ $flight == landing ]] && ! grep -q '] message \[Tarvik Landing Report\]' \
        "$out/$flight-bridge.log"; then
        say "$flight: no landing report heard live"
        failures=$((failures + 1))
    fi
}

for flight in $flights; do fly "$flight"; done

finished=$(date +%s)
say "run time: $((finished - built)) s flying and checking, $((finished - installed)) s with the" \
    "build, $((finished - started)) s in all"
if [[ $failures -gt 0 ]]; then
    say "FAILED: $failures problem(s); see $out"
    exit 1
fi
say "passed: results in $out"
