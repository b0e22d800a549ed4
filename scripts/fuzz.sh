#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs each for a while, then prints per target the executions,
# the executions per second and the outcome. See --help.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(runway_loader ini_file flight_file recording link_reply standin_request runway_convert
         transport_request apt_dat)

usage() {
    cat <<EOF
Usage: scripts/fuzz.sh [--runs N] [--jobs N] [SECONDS] [TARGET...]

Builds the fuzz targets and runs each one for SECONDS (default 60), or for N executions with
--runs N (and then at most SECONDS when given), starting from its committed seeds
(fuzz/seeds/TARGET) and from what earlier runs found (build/fuzz/fuzz/corpus/TARGET). --jobs N runs N targets at a time
(default 1). With no TARGET every target runs: ${targets[*]}.

Prints one line per target: executions, executions per second, new inputs kept, and the outcome:
"no finding", or the finding and the file that holds the input that shows it (in
build/fuzz/fuzz/findings/). Each run's whole output is in build/fuzz/fuzz/logs/TARGET.log.
Exits with 1 when any target found something.
EOF
}

seconds=""
runs=""
jobs=1
chosen=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) usage; exit 0 ;;
        --runs) runs="${2:?--runs needs a number}"; shift 2 ;;
        --jobs) jobs="${2:?--jobs needs a number}"; shift 2 ;;
        [0-9]*) seconds="$1"; shift ;;
        -*) echo "fuzz.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
        *)
            [[ " ${targets[*]} " == *" $1 "* ]] || { echo "fuzz.sh: no target $1 (see --help)" >&2; exit 2; }
            chosen+=("$1"); shift ;;
    esac
done
[[ ${#chosen[@]} -gt 0 ]] || chosen=("${targets[@]}")

scripts/install-deps.sh
echo "=== building (fuzz)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build/fuzz/fuzz
mkdir -p "$out/logs" "$out/findings"
if [[ -n "$runs" ]]; then
    limit=(-runs="$runs" -max_total_time="${seconds:-0}")
    echo "=== running ${#chosen[@]} target(s), $runs executions each${seconds:+ (at most $seconds s)}," \
         "$jobs at a time"
else
    limit=(-max_total_time="${seconds:-60}")
    echo "=== running ${#chosen[@]} target(s), ${seconds:-60} s each, $jobs at a time"
fi

run_target() {
    local name=$1
    local options=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix="$out/findings/$name-")
    [[ -f fuzz/$name.dict ]] && options+=(-dict="fuzz/$name.dict")
    mkdir -p "$out/corpus/$name"
    "$out/fuzz-$name" "${options[@]}" "${limit[@]}" "$out/corpus/$name" "fuzz/seeds/$name" \
        >"$out/logs/$name.log" 2>&1
}

# One line from a run's log: libFuzzer's final statistics and, on a finding, what and where.
report() {
    local name=$1 status=$2 log="$out/logs/$1.log"
    local executions rate added outcome
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    added=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
    if [[ $status -eq 0 ]]; then
        outcome="no finding"
    else
        outcome=$(sed -n 's/^SUMMARY: //p' "$log" | head -1)
        [[ -n "$outcome" ]] || outcome=$(grep -m1 -o 'ERROR: .*' "$log" || true)
        local unit
        unit=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
        outcome="FINDING: ${outcome:-exit status $status}${unit:+ (input: $unit)}"
    fi
    printf '%-18s %12s executions %9s exec/s %6s new inputs   %s\n' "$name" \
        "${executions:-?}" "${rate:-?}" "${added:-?}" "$outcome"
}

status=0
pending=("${chosen[@]}")
while [[ ${#pending[@]} -gt 0 ]]; do
    batch=("${pending[@]:0:$jobs}")
    pending=("${pending[@]:$jobs}")
    pids=()
    for name in "${batch[@]}"; do
        run_target "$name" &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        result=0
        wait "${pids[$i]}" || result=$?
        report "${batch[$i]}" "$result"
        [[ $result -eq 0 ]] || status=1
    done
done
exit $status
