# What the Wine test scripts share; each sources it after `set -euo pipefail`:
#   parse_args N "$@"      the arguments BUILD_DIR ARTIFACTS [REPLAY] (N is 2 or 3): `build`,
#                          `artifacts` (made if missing) and `replay`; exit status 2 on a wrong count
#   need_tools TOOL...     fails unless every command named is installed
#   own_display FLAG "$@"  runs the script again on a virtual X display of its own (once: FLAG is
#                          the environment variable that marks the second run)
#   new_prefix NAME        a scratch folder `scratch` (mktemp NAME.XXXXXX, removed at the end)
#                          holding a fresh 64-bit Wine prefix; at the end the processes in `pids`
#                          are killed and the prefix's wineserver stopped
#   boot_wine, wine_reg KEY NAME VALUE, restart_wineserver
#                          start the prefix, set a registry value in it, stop its wineserver and
#                          wait for it (so that the next program reads the registry anew)
#   fail MESSAGE...        "FAIL: MESSAGE" on standard error, then exit status 1
#   step TEXT              "--- TEXT"
#   driver ARGS...         the window driver `windriver` (set by the script), bounded even if Wine
#                          hangs
#   wait_exit PID SECONDS  waits for a process to end; its exit status in `status`
#   wait_log FILE PATTERN SECONDS   waits for a line matching PATTERN in FILE
# A script may define on_failure (run by fail, to keep logs) and on_cleanup (run at the end, after
# the Wine processes and before the scratch folder goes).

pids=()
on_failure() { :; }
on_cleanup() { :; }

parse_args() {
    local count=$1 usage="BUILD_DIR ARTIFACTS"
    shift
    [[ $count -eq 3 ]] && usage="$usage REPLAY"
    if [[ $# -ne $count ]]; then
        echo "usage: $0 $usage" >&2
        exit 2
    fi
    build=$(realpath "$1")
    mkdir -p "$2"
    artifacts=$(realpath "$2")
    if [[ $count -eq 3 ]]; then
        replay=$(realpath "$3")
    fi
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
    done
}

own_display() {
    local flag=$1
    shift
    if [[ -z ${!flag:-} ]]; then
        exec xvfb-run -a -s "-screen 0 800x600x24" env "$flag=1" "$0" "$@"
    fi
}

new_prefix() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEARCH=win64
    export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogs
    trap cleanup EXIT
}

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    timeout 30 wineserver -k 2>/dev/null || true
    on_cleanup || true
    rm -rf "$scratch"
}

boot_wine() {
    timeout 300 wineboot --init >/dev/null 2>&1 || fail "Wine cannot start (wineboot failed)"
}

wine_reg() {
    wine reg add "$1" /v "$2" /d "$3" /f >/dev/null 2>&1 || fail "Wine cannot start (reg)"
}

restart_wineserver() {
    timeout 60 wineserver -k || true
    timeout 60 wineserver -w || true
}

fail() {
    echo "FAIL: $*" >&2
    on_failure || true
    exit 1
}

step() {
    echo "--- $*"
}

driver() {
    timeout 90 wine "$windriver" "$@"
}

wait_exit() {
    local pid=$1 seconds=$2 i
    for ((i = 0; i < seconds * 10; ++i)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            status=0
            wait "$pid" || status=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

wait_log() {
    local i
    for ((i = 0; i < $3 * 10; ++i)); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
