#!/usr/bin/env bash
# Runs every test: the Windows build under Wine (scripts/test-windows.sh), then the native debug
# build and the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# regression pass of every fuzz target (its seeds, and a few seconds from them), then the release
# build of every program and tool as a user builds it (warnings are not errors there), each
# benchmark run once (nothing timed is checked: each must run and exit 0), the Debian package
# made, checked, installed and flown by an ordinary user (scripts/test-package.sh), then the live
# test beside a real FlightGear (scripts/test-flightgear.sh: a take-off and a landing at
# Honolulu flown by an outside pilot), and after all of them the commands that README.md and docs/
# give a user, as written (tests/docs/doc_commands.py). Installs what it needs first. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

status=0
scripts/test-windows.sh || status=1
for preset in debug asan fuzz; do
    echo "=== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done
echo "=== release build (every program and tool, as the docs tell users to build them)"
cmake --preset release >/dev/null && cmake --build --preset release
for preset in debug asan fuzz; do
    echo "=== $preset tests"
    ctest --preset "$preset" -j2 --timeout 300 || status=1
done
scripts/run-benchmarks.sh || status=1
echo "=== the Debian package"
scripts/test-package.sh || status=1
echo "=== FlightGear live test"
scripts/test-flightgear.sh || status=1
echo "=== The docs' commands"
python3 tests/docs/doc_commands.py --ctest-dir build/debug || status=1
[[ $status -eq 0 ]] ||
    echo "FAILED: see the output above (Windows tests, a CTest run, a benchmark, the package, FlightGear or the docs' commands)." >&2
exit $status
