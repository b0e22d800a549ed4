#!/usr/bin/env bash
# Runs every test: the native debug build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build under Wine (scripts/test-windows.sh).
# Installs what it needs first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

status=0
for preset in debug asan; do
    echo "=== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done
for preset in debug asan; do
    echo "=== $preset tests"
    ctest --preset "$preset" -j2 --timeout 300 || status=1
done
scripts/test-windows.sh || status=1
exit $status
