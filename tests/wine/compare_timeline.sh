#!/usr/bin/env bash
# Compares the stand-in's log with an expected timeline of the offline replay:
#   compare_timeline.sh EXPECTED LOG
# EXPECTED lines: "<tick> callout <id> <name>" or "<tick> message <text>". LOG lines:
# "<seconds> <tick> <event>". The callouts and messages must be the same, in the same order,
# each at a flight tick within 5 of the expected one.
set -euo pipefail
expected=$(cat "$1")
seen=$(awk '$3 == "callout" || $3 == "message" { $1 = ""; sub(/^ /, ""); print }' "$2")
awk -v tolerance=5 '
    NR == FNR { tick[NR] = $1; $1 = ""; text[NR] = $0; n = NR; next }
    {
        m++
        t = $1; $1 = ""
        if (m > n) { printf "unexpected: %s at tick %d\n", $0, t; bad = 1; next }
        if ($0 != text[m]) { printf "expected%s, got%s (event %d)\n", text[m], $0, m; bad = 1; next }
        d = t - tick[m]
        if (d < -tolerance || d > tolerance) {
            printf "%s at tick %d, expected tick %d\n", $0, t, tick[m]; bad = 1
        }
    }
    END {
        if (m < n) { printf "missing: %s and %d more\n", text[m + 1], n - m - 1; bad = 1 }
        exit bad
    }
' <(echo "$expected") <(echo "$seen")
