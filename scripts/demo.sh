#!/usr/bin/env bash
# The main job. For now Tarvik's core runs only under its tests: this builds it and runs them.
# The demo flight (tarvik beside a simulator stand-in) replaces this once the Linux program exists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j2
