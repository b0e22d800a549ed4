#!/usr/bin/env bash
# Tarvik beside a real FlightGear: a take-off and an approach and landing at Honolulu (PHNL 08L)
# in the Cessna 172P, flown by the outside pilot tests/flightgear/pilot.py, with FlightGear
# headless on a virtual X display of its own, started with tarvik-fg and tarvik by the one
# command tarvik-flightgear, and tarvik recording its flights. Checks that the callouts and the
# landing report heard live (tarvik-fg's output) are those tarvik-replay gives for tarvik's
# recording, in order and within two ticks; prints both timelines; takes a screenshot of
# FlightGear's screen with the landing report; checks that tarvik-flightgear left nothing behind.
# Then the Windows program: the same FlightGear streams to tarvik-fg.exe under Wine, Tarvik.exe
# records beside it under Wine on a second virtual display, and the same checks hold for what
# tarvik-fg.exe heard and the native replay of Tarvik.exe's recording (the landing only, unless
# --windows both). The take-offs are flown with the flaps up, the Cessna's normal take-off: with
# the default settings tarvik says "Flaps" at the line-up. The line-up flights (lineup) roll down
# the runway at taxi power for 25 s, with an [Aircraft c172p] section (MinTakeoffFlaps=0) in
# Tarvik.ini: tarvik and Tarvik.exe apply it from the aircraft's title and say no "Flaps".
#
#   scripts/test-flightgear.sh [--no-install] [--no-build] [--build DIR] [--only F]
#                              [--windows none|landing|both] [--windows-build DIR]
#
#   --no-install  do not install packages (FlightGear, Xvfb, D-Bus, ImageMagick, Wine, build tools)
#   --no-build    use the programs already in the build folders
#   --build DIR   the build folder (default build/debug, configured with the debug preset)
#   --only F      the Linux flights (default: takeoff,landing,lineup): a comma-separated list of
#                 takeoff, landing and lineup, or none
#   --windows W   the Windows flights, after the Linux ones: none, both (the take-off and the
#                 landing), all (both and the line-up), or a comma-separated list of takeoff,
#                 landing and lineup (default: landing,lineup)
#   --windows-build DIR  the x86_64 mingw-w64 build with Tarvik.exe, tarvik-fg.exe and
#                 tarvik-windriver.exe (default build/windows-x64, configured as
#                 scripts/test-windows.sh does)
#
# Results in DIR/flightgear-live/: per flight the logs of tarvik-flightgear, fgfs, tarvik-fg,
# tarvik and the pilot, the replay's output, the capture of FlightGear's stream (*.fgstream),
# tarvik's user folders (config/, and data/ with the runway file and the recordings,
# data/tarvik/Flights), and landing-report.png; the Windows flights' files are named
# windows-FLIGHT-*, with Tarvik.exe's folder in windows/ (its recordings in windows/Flights).
# Exit status 0 when every flight flew and every timeline agreed, 1 otherwise, 2 on a bad
# command line. Every process it starts is ended on exit, however it ends.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/debug
install=1
compile=1
flights="takeoff landing lineup"
windows_flights="landing lineup"
flight_list() {   # flight_list OPTION LIST: the flights of a comma-separated list, checked
    local flight
    for flight in ${2//,/ }; do
        [[ $flight == takeoff || $flight == landing || $flight == lineup ]] ||
            { echo "$1: takeoff, landing, lineup (comma-separated) or none" >&2; exit 2; }
        printf '%s ' "$flight"
    done
}
winbuild=$root/build/windows-x64
while [[ $# -gt 0 ]]; do
    case $1 in
        --no-install) install=0 ;;
        --no-build) compile=0 ;;
        --build) build=$(realpath -m "$2"); shift ;;
        --only) flights=
                [[ $2 == none ]] || flights=$(flight_list --only "$2") || exit 2
                shift ;;
        --windows) case $2 in
                       none) windows_flights= ;;
                       both) windows_flights="takeoff landing" ;;
                       all) windows_flights="takeoff landing lineup" ;;
                       *) windows_flights=$(flight_list --windows "$2") || exit 2 ;;
                   esac
                   shift ;;
        --windows-build) winbuild=$(realpath -m "$2"); shift ;;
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
    "$root/scripts/install-deps.sh" ${windows_flights:+windows}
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
windows_tools=()
[[ -z $windows_flights ]] || windows_tools=(wine wineboot wineserver)
for tool in "$fgfs" Xvfb dbus-run-session import python3 "${windows_tools[@]}"; do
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
        tarvik-voice tarvik-world-runways tarvik-build-layout >/dev/null
    if [[ -n $windows_flights ]]; then
        say "building Tarvik.exe, tarvik-fg.exe and tarvik-windriver.exe (x86_64)"
        [[ -f $winbuild/build.ninja ]] ||
            cmake -S "$root" -B "$winbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
        cmake --build "$winbuild" -j2 --target Tarvik tarvik-fg tarvik-windriver >/dev/null
    fi
fi
for file in app/linux/tarvik tools/fg/tarvik-fg tools/fg/tarvik-fgfs.sh \
            bin/tarvik-flightgear tools/runway_convert/tarvik-runway-convert \
            tools/replay/tarvik-replay data/r4.csv; do
    [[ -e $build/$file ]] || { echo "test-flightgear.sh: $build/$file is missing" >&2; exit 1; }
done
windows_programs=(app/windows/Tarvik.exe tools/fg/tarvik-fg.exe tools/winsim/tarvik-windriver.exe)
for file in ${windows_flights:+"${windows_programs[@]}"}; do
    [[ -e $winbuild/$file ]] || { echo "test-flightgear.sh: $winbuild/$file is missing" >&2; exit 1; }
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
    [[ -z ${WINEPREFIX:-} ]] || timeout 30 wineserver -k 2>/dev/null || true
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

start_display() {   # start_display VARIABLE LOG: a virtual X display of our own, its name in VARIABLE
    local pipe number
    # Xvfb picks a free number and writes it to the pipe.
    exec {pipe}<> <(:)
    setsid Xvfb -displayfd "$pipe" -screen 0 1024x768x24 -nolisten tcp >"$2" 2>&1 &
    pids+=($!)
    read -r -t 30 -u "$pipe" number ||
        { echo "test-flightgear.sh: Xvfb did not start (see $2)" >&2; exit 1; }
    exec {pipe}<&-
    printf -v "$1" ':%s' "$number"
}
start_display DISPLAY "$out/xvfb.log"
export DISPLAY
say "virtual display $DISPLAY"

# The Linux flights start through tarvik-flightgear, as a user does: tarvik runs from the build
# folder on the user's own folders, here the run's. tarvik-flightgear makes the runway file from
# FlightGear's apt.dat on the first flight. Settings: recording on. $program is a folder with the
# same settings and runway file (the pilot reads the runways there; the replay needs neither:
# the recording carries them).
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
mkdir -p "$XDG_CONFIG_HOME/tarvik" "$out/tarvik"
program=$out/tarvik   # each flight writes its settings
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

# --- The two sides: each starts its bridge, its tarvik and FlightGear, and stops them. They set
# the flight's variables: bridge_log (what the bridge says while it runs) and their processes.

# start_linux NAME UDP TELNET FGFS-OPTIONS...: tarvik-flightgear starts tarvik-fg, tarvik and
# FlightGear; each flight's logs in a state folder of its own, copied out as NAME-*.log at the end.
start_linux() {
    local name=$1 udp=$2 telnet=$3
    shift 3
    launcher_logs=$out/state-$name/tarvik/flightgear
    bridge_log=$launcher_logs/tarvik-fg.log
    start "$out/$name-launcher.log" env XDG_STATE_HOME="$out/state-$name" \
        TARVIK_FG_UDP_PORT="$udp" TARVIK_FG_TELNET_PORT="$telnet" TARVIK_FG_AUDIO=null \
        TARVIK_FG_TIMEOUT=30 FGFS="$fgfs" "$build/bin/tarvik-flightgear" "$@"
    launcher=${pids[-1]}
    until grep -q "^started   fgfs" "$out/$name-launcher.log"; do
        if ! kill -0 "$launcher" 2>/dev/null; then
            sed 's/^/    /' "$out/$name-launcher.log"
            say "$name: tarvik-flightgear did not start FlightGear"
            return 1
        fi
        sleep 0.5
    done
    sed 's/^/    /' "$out/$name-launcher.log"
}
stop_linux() {      # as Ctrl-C would: tarvik-flightgear ends the three and leaves nothing behind
    stop "$launcher" 60
    local log left="" pid
    for log in tarvik-fg:bridge tarvik:tarvik fgfs:fgfs; do
        cp "$launcher_logs/${log%:*}.log" "$out/$name-${log#*:}.log" 2>/dev/null || true
    done
    for pid in $(sed -n 's/^started  *[^ ]* (pid \([0-9]*\).*/\1/p' "$out/$name-launcher.log"); do
        [[ -e /proc/$pid ]] && left+=" process $pid"
    done
    [[ -e $runtime/tarvik-FS98MAIN.socket ]] && left+=" the window socket"
    if [[ -n $left ]] || ! grep -qs "^tarvik-fg: stopped: " "$out/$name-bridge.log"; then
        say "$name: tarvik-flightgear did not end everything:${left:- no summary of tarvik-fg}"
        failures=$((failures + 1))
    fi
}

# The Windows side: a fresh Wine prefix, and a second virtual display for Tarvik.exe's and
# tarvik-fg.exe's windows, so that FlightGear's screen shows FlightGear alone.
winprogram=$out/windows
windows_ready=0
setup_windows() {
    local began
    began=$(date +%s)
    start_display wine_display "$out/windows-xvfb.log"
    export WINEPREFIX=$runtime/wine WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer dialogs
    DISPLAY=$wine_display timeout 300 wineboot --init >"$out/windows-wineboot.log" 2>&1 ||
        { echo "test-flightgear.sh: Wine cannot start (see $out/windows-wineboot.log)" >&2; exit 1; }
    # Tarvik.exe's folder: the programs, the world runway file, the callout sounds, recording on.
    mkdir -p "$winprogram"
    cp "$winbuild/app/windows/Tarvik.exe" "$winbuild/tools/fg/tarvik-fg.exe" \
        "$winbuild/tools/winsim/tarvik-windriver.exe" "$build/data/r4.csv" "$winprogram/"
    cp "$build"/voice/*.wav "$winprogram/" 2>/dev/null || true
    windows_ready=1
    say "Wine ready on virtual display $wine_display in $(($(date +%s) - began)) s"
}
windriver() {
    DISPLAY=$wine_display timeout 90 wine "$winprogram/tarvik-windriver.exe" "$@"
}
# start_windows NAME UDP TELNET FGFS-OPTIONS...: tarvik-fg.exe and Tarvik.exe under Wine, then
# FlightGear with Tarvik's options.
start_windows() {
    local name=$1 udp=$2 telnet=$3
    shift 3
    [[ $windows_ready == 1 ]] || setup_windows
    bridge_log=$out/$name-bridge.log
    start "$bridge_log" env DISPLAY="$wine_display" wine "$winprogram/tarvik-fg.exe" \
        --udp "127.0.0.1:$udp" --telnet "127.0.0.1:$telnet" --timeout 30
    bridge=${pids[-1]}
    start "$out/$name-tarvik.log" env DISPLAY="$wine_display" wine "$winprogram/Tarvik.exe"
    tarvik=${pids[-1]}
    start "$out/$name-fgfs.log" env TARVIK_FG_UDP_PORT="$udp" TARVIK_FG_TELNET_PORT="$telnet" \
        FGFS="$fgfs" dbus-run-session -- "$build/tools/fg/tarvik-fgfs.sh" "$@"
    fg=${pids[-1]}
}
stop_windows() {    # each closed as a user closes it: Tarvik.exe's recording complete, the summary said
    close_window "Tarvik V2.0" "$tarvik"
    close_window class:TarvikFgBridge "$bridge"
    stop "$fg"
}
close_window() {    # close_window WINDOW PID: WM_CLOSE to the window, up to 30 s to end, then stop
    local i
    if windriver close "$1" >/dev/null 2>&1; then
        for i in $(seq 60); do kill -0 "$2" 2>/dev/null || break; sleep 0.5; done
    fi
    stop "$2"
}

# --- One flight ----------------------------------------------------------------------------------

failures=0
fly() {    # fly linux|windows takeoff|landing
    # The folder of the settings and runways the flight is flown on, and where the recordings land.
    local side=$1 flight=$2 pilot_flight=$2 extra=() name=$2 folder=$program recorded=$recordings
    local pilot_options=() ini=$program/Tarvik.ini
    [[ $side == windows ]] && { name=windows-$flight; folder=$winprogram; recorded=$winprogram/Flights
                                ini=$winprogram/Tarvik.ini; }
    [[ $flight == landing ]] && { pilot_flight=land; extra=("${landing_options[@]}"); }
    [[ $flight == takeoff ]] && pilot_options=(--takeoff-flaps 0)
    [[ $flight == lineup ]] && { pilot_flight=takeoff; pilot_options=(--takeoff-flaps 0 --roll 25); }
    # The settings: recording on, and for the line-up the Cessna's own section.
    local settings='[TARV]\nRecordFlights=1\n'
    [[ $flight == lineup ]] && settings+='[Aircraft c172p]\nMinTakeoffFlaps=0\n'
    [[ $side == windows ]] && settings=${settings//\\n/\\r\\n}
    mkdir -p "$(dirname "$ini")"
    printf "$settings" >"$ini"
    local udp telnet pilot_udp capture_udp bridge tarvik fg launcher launcher_logs bridge_log
    udp=$(free_port); telnet=$(free_port); pilot_udp=$(free_port); capture_udp=$(free_port)
    local before
    before=$(ls "$recorded" 2>/dev/null || true)
    say "$name: starting ${bridge_names[$side]}, ${tarvik_names[$side]} and FlightGear (udp $udp," \
        "telnet $telnet)"
    local fg_started
    fg_started=$(date +%s)
    if ! "start_$side" "$name" "$udp" "$telnet" --data="$root/tests/flightgear" \
        "--generic=socket,out,10,127.0.0.1,$pilot_udp,udp,tarvik-pilot" \
        "--generic=socket,out,5,127.0.0.1,$capture_udp,udp,tarvik" \
        "${fg_options[@]}" "${extra[@]}"; then
        failures=$((failures + 1))
        return
    fi
    local screenshot=$out/$name-report.png
    if [[ $flight == landing ]]; then
        # FlightGear shows a message for a few seconds only: the screenshot is taken as soon as
        # the bridge has sent the landing report (shown once the aircraft has slowed and left the
        # runway), while the pilot still brings it to a stop.
        start "$out/$name-screenshot.log" bash -c 'until grep -qs "] message " "$1"; do sleep 0.5; done
            sleep 1.5; import -display "$2" -window root "$3"' _ "$bridge_log" \
            "$DISPLAY" "$screenshot"
    fi
    say "$name: the pilot flies (log: $out/$name-pilot.log)"
    local pilot_ok=1
    python3 "$root/tests/flightgear/pilot.py" "$pilot_flight" "${pilot_options[@]}" \
        --runways "$folder/r4.csv" \
        --stream-port "$pilot_udp" --telnet "127.0.0.1:$telnet" --timeout 900 \
        --capture "$capture_udp" "$out/phnl-$name.fgstream" \
        --capture-header "made $(date -u '+%Y-%m-%d %H:%M UTC') by scripts/test-flightgear.sh" \
        --capture-header "FlightGear $(dpkg-query -W -f='${Version}' flightgear 2>/dev/null || echo '?')" \
        --capture-header "fgfs ${fg_options[*]} ${extra[*]} --data=DIR --generic=socket,out,5,127.0.0.1,PORT,udp,tarvik" \
        --capture-header "flown: $flight at PHNL 08L by tests/flightgear/pilot.py $pilot_flight ${pilot_options[*]}" \
        >"$out/$name-pilot.log" 2>&1 || pilot_ok=0
    sed 's/^/    pilot: /' "$out/$name-pilot.log" | grep -v ' vacating \[\| approach \[\| climb \[\| roll-out \[\| take-off roll \[' || true
    [[ $pilot_ok == 1 ]] || { say "$name: the pilot FAILED"; failures=$((failures + 1)); }
    say "$name: FlightGear ready and flown in $(($(date +%s) - fg_started)) s"
    if [[ $flight == landing ]]; then
        local i
        for i in $(seq 30); do [[ -s $screenshot ]] && break; sleep 1; done
        if [[ -s $screenshot ]]; then
            say "$name: screenshot $screenshot"
        else
            say "$name: no screenshot (no landing report sent?)"
        fi
    fi
    "stop_$side"
    local recording
    recording=$(comm -13 <(printf '%s\n' $before | sort) <(ls "$recorded" 2>/dev/null | sort) |
                tail -1)
    if [[ -z $recording ]]; then
        say "$name: ${tarvik_names[$side]} recorded nothing"
        failures=$((failures + 1))
        return
    fi
    # The recording carries its settings and the runway lines it loaded, those of the runway file
    # tarvik-flightgear made (Tarvik.exe's: of its world runway file): it is replayed with no
    # --dir, as a user replays it.
    local foreign
    foreign=$(sed -n 's/^# [0-9]* runway //p' "$recorded/$recording" | tr -d '\r' | sort -u |
              comm -23 - <(tr -d '\r' <"$folder/r4.csv" | sort -u))
    if [[ -n $foreign ]] || ! grep -q '^# [0-9]* runways [0-9]' "$recorded/$recording"; then
        say "$name: the recording keeps no runway lines, or lines not of $folder/r4.csv: $foreign"
        failures=$((failures + 1))
    fi
    "$build/tools/replay/tarvik-replay" "$recorded/$recording" >"$out/$name-replay.txt"
    # The replay's ticks on FlightGear's clock, through the capture: a tarvik that lost ticks
    # on a busy machine is still compared tick for tick.
    "$build/tools/fg/tarvik-fg" --convert "$out/phnl-$name.fgstream" >"$out/$name-capture.csv" \
        2>"$out/$name-convert.log" || true
    echo "  $name: live (${bridge_names[$side]}) against the replay of" \
        "${recorded#"$out/"}/$recording:"
    if ! python3 "$root/tests/flightgear/compare_timelines.py" "$out/$name-bridge.log" \
        "$out/$name-replay.txt" --clock "$recorded/$recording" "$out/$name-capture.csv" |
        sed 's/^/    /'; then
        say "$name: the live callouts are NOT those of the replay"
        failures=$((failures + 1))
    fi
    if [[ $flight == landing ]] && ! grep -q '] message \[Tarvik Landing Report\]' \
        "$out/$name-bridge.log"; then
        say "$name: no landing report heard live"
        failures=$((failures + 1))
    fi
    # The take-off with the flaps up: "Flaps" by default, none with the Cessna's own section,
    # which the title in the recording picked.
    local flaps
    flaps=$(grep -c '] callout 54 Flaps' "$out/$name-bridge.log" || true)
    if [[ $flight == takeoff && $flaps == 0 ]]; then
        say "$name: no \"Flaps\" heard live for the take-off with the flaps up"
        failures=$((failures + 1))
    fi
    if [[ $flight == lineup ]]; then
        if [[ $flaps != 0 ]] || ! grep -q '] callout 38 On Runway' "$out/$name-bridge.log"; then
            say "$name: heard \"Flaps\" $flaps time(s), or no \"On Runway\", with [Aircraft c172p]"
            failures=$((failures + 1))
        fi
        grep -m1 '^# \([0-9]* \)\{0,1\}aircraft ' "$recorded/$recording" | sed 's/^/    recorded: /'
        grep -q '^# \([0-9]* \)\{0,1\}aircraft .*\[c172p\]' "$recorded/$recording" ||
            { say "$name: no title with [c172p] in the recording"; failures=$((failures + 1)); }
    fi
}
declare -A bridge_names=([linux]=tarvik-fg [windows]=tarvik-fg.exe)
declare -A tarvik_names=([linux]=tarvik [windows]=Tarvik.exe)

for flight in $flights; do fly linux "$flight"; done
for flight in $windows_flights; do fly windows "$flight"; done

finished=$(date +%s)
say "run time: $((finished - built)) s flying and checking, $((finished - installed)) s with the" \
    "build, $((finished - started)) s in all"
if [[ $failures -gt 0 ]]; then
    say "FAILED: $failures problem(s); see $out"
    exit 1
fi
say "passed: results in $out"
