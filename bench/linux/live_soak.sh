#!/usr/bin/env bash
# A long live flight: tarvik beside tarvik-sim in real time, with tarvik's resident memory, open
# descriptors and CPU time sampled through the run from /proc. Run from a Release build:
#   cmake --preset release && cmake --build --preset release --target tarvik tarvik-sim
#   bench/linux/live_soak.sh [CIRCUITS] [SAMPLE_SECONDS]
# The flight is the demo circuit at Munich flown CIRCUITS times (default 3, about 19 minutes),
# each followed by 20 s parked and a tow back to the stand. Prints a line per minute while it
# flies, then the figures of each circuit and a verdict: growth is resident memory or descriptors
# higher in the last circuit than in the second (the first warms up). Exit status 1 on growth.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
circuits=${1:-3}
every=${2:-5}
if ! [[ $circuits =~ ^[1-9][0-9]*$ && $every =~ ^[1-9][0-9]*$ ]]; then
    echo "live_soak.sh: CIRCUITS and SAMPLE_SECONDS are whole numbers from 1 up" >&2
    exit 2
fi
build=build/release
for program in "$build/app/linux/tarvik" "$build/tools/sim/tarvik-sim"; do
    if [[ ! -x $program ]]; then
        echo "live_soak.sh: $program is missing; build the release preset first" >&2
        exit 2
    fi
done

run=$(mktemp -d /tmp/tarvik-live-soak-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$run"' EXIT
mkdir -m 700 "$run/runtime"
cp "$build/app/linux/tarvik" demo/r4.csv demo/Tarvik.ini "$run/"
export XDG_RUNTIME_DIR="$run/runtime"

# The circuits back to back: each circuit's rows shifted to follow the previous one, then the
# last row held parked (no speed) for 100 ticks.
pause=100
awk -F, -v OFS=, -v n="$circuits" -v pause="$pause" '
    /^#/ { next }
    /^tick/ { print; next }
    { rows[++count] = $0 }
    END {
        length_ = rows[count]; sub(/,.*/, "", length_)
        period = length_ + pause
        for (c = 0; c < n; ++c) {
            for (i = 1; i <= count; ++i) {
                split(rows[i], f, ","); f[1] += c * period
                print f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]
            }
            split(rows[count], f, ","); f[1] = c * period + length_ + 1; f[5] = "0.0"
            print f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]
        }
    }' demo/eddm-circuit.csv >"$run/flight.csv"
last_tick=$(tail -n 1 "$run/flight.csv" | cut -d, -f1)
period=$(((last_tick + pause - 1) / circuits))  # ticks of one circuit with its pause
echo "live soak: $circuits circuits, $((last_tick / 5)) s of flight, a sample every $every s"

"$build/tools/sim/tarvik-sim" --until $((circuits * period)) "$run/flight.csv" \
    >"$run/heard.txt" 2>"$run/sim-notes.txt" &
sim=$!
until [[ -S "$run/runtime/tarvik-FS98MAIN.socket" ]]; do sleep 0.05; done
"$run/tarvik" </dev/null >"$run/tarvik-out.txt" 2>&1 &
tarvik=$!
start=$(date +%s.%N)
hz=$(getconf CLK_TCK)

# One sample: seconds since the start, resident kB, descriptors, CPU ticks (user + system).
sample() {
    local now rss fds cpu
    now=$(date +%s.%N)
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$tarvik/status") || return 1
    fds=$(find "/proc/$tarvik/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    cpu=$(awk '{print $14 + $15}' "/proc/$tarvik/stat") || return 1
    awk -v a="$start" -v b="$now" -v r="$rss" -v f="$fds" -v c="$cpu" \
        'BEGIN { printf "%.1f %d %d %d\n", b - a, r, f, c }'
}

printf '%8s %10s %5s %9s\n' "time" "rss kB" "fds" "cpu s"
next_shown=0
while kill -0 "$sim" 2>/dev/null; do
    line=$(sample) || break
    echo "$line" >>"$run/samples.txt"
    read -r t rss fds cpu <<<"$line"
    if awk -v t="$t" -v n="$next_shown" 'BEGIN { exit !(t >= n) }'; then
        awk -v t="$t" -v r="$rss" -v f="$fds" -v c="$cpu" -v hz="$hz" \
            'BEGIN { printf "%7.0fs %10d %5d %9.2f\n", t, r, f, c / hz }'
        next_shown=$((next_shown + 60))
    fi
    sleep "$every"
done
wait "$sim" || true
alive=yes
kill -0 "$tarvik" 2>/dev/null || alive=no
kill -TERM "$tarvik" 2>/dev/null || true
wait "$tarvik" || true

echo
awk -v hz="$hz" -v period="$period" -v circuits="$circuits" -v alive="$alive" \
    -v heard="$(grep -c ' callout ' "$run/heard.txt" || true)" \
    -v reports="$(grep -c ' message ' "$run/heard.txt" || true)" '
    {
        c = int($1 / (period / 5)); if (c >= circuits) c = circuits - 1
        if (!(c in rssMax) || $2 > rssMax[c]) rssMax[c] = $2
        if (!(c in rssMin) || $2 < rssMin[c]) rssMin[c] = $2
        if (!(c in fdMax) || $3 > fdMax[c]) fdMax[c] = $3
        if (!(c in first)) { first[c] = $1; cpu0[c] = $4 }
        last[c] = $1; cpu1[c] = $4
        ++samples; end = $1; cpuEnd = $4
    }
    END {
        printf "%-8s %14s %8s %12s\n", "circuit", "rss kB min-max", "fds max", "cpu % core"
        for (c = 0; c < circuits; ++c) {
            share = last[c] > first[c] ? 100 * (cpu1[c] - cpu0[c]) / hz / (last[c] - first[c]) : 0
            printf "%-8d %6d-%-7d %8d %12.3f\n", c + 1, rssMin[c], rssMax[c], fdMax[c], share
        }
        printf "\n%d samples over %.0f s; %d callouts heard, %d landing reports\n",
               samples, end, heard, reports
        printf "tarvik CPU time: %.2f s = %.3f %% of one core\n", cpuEnd / hz,
               100 * cpuEnd / hz / end
        base = circuits > 1 ? 1 : 0
        rssGrowth = rssMax[circuits - 1] - rssMax[base]
        fdGrowth = fdMax[circuits - 1] - fdMax[base]
        printf "growth from circuit %d to %d: resident %+d kB, descriptors %+d\n",
               base + 1, circuits, rssGrowth, fdGrowth
        bad = rssGrowth > 0 || fdGrowth > 0 || alive != "yes"
        if (alive != "yes") print "tarvik was not running at the end of the flight"
        print bad ? "verdict: GROWTH" : "verdict: no growth"
        exit bad
    }' "$run/samples.txt"
