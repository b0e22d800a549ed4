#!/usr/bin/env bash
# The long soak: randomised flights around the runways of the committed fixtures, each flown twice
# through the replay under AddressSanitizer and UndefinedBehaviorSanitizer and checked by
# tarvik-soak (see its --help). Installs what it needs and builds first.
#   scripts/soak.sh [FLIGHTS] [SEED]     (default: 10000 flights from seed 1)
# Progress every few seconds, a summary at the end; exit status 1 at the first flight that breaks
# a rule or crashes, with the flight left in a folder for tarvik-replay.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
flights=${1:-10000}
seed=${2:-1}
if ! [[ $flights =~ ^[0-9]+$ && $seed =~ ^[0-9]+$ ]]; then
    echo "soak.sh: FLIGHTS and SEED are whole numbers (see --help)" >&2
    exit 2
fi

scripts/install-deps.sh
echo "=== building (asan)"
cmake --preset asan >/dev/null
cmake --build --preset asan --target tarvik-soak tarvik-replay

runways=(tests/runways/fixtures/*.csv tests/scenarios/*/r4.csv tests/scenarios/*/program/r4.csv
         demo/r4.csv)
echo "=== soak"
start=$SECONDS
status=0
build/asan/tools/soak/tarvik-soak --flights "$flights" --seed "$seed" "${runways[@]}" || status=$?
echo "=== $((SECONDS - start)) s; $([[ $status -eq 0 ]] && echo passed || echo FAILED)"
exit $status
