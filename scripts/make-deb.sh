#!/usr/bin/env bash
# Makes the Debian package of the Linux programs, build/release/tarvik_<version>_amd64.deb, from
# the release build (every program and tool built first, as the docs tell users to build them)
# with CPack: the programs in /usr/bin with their manual pages, the callout sounds, the world
# runway file and FlightGear's protocol file in /usr/share/tarvik, the licences in
# /usr/share/doc/tarvik. Installs what the build needs first.
#   scripts/make-deb.sh
# Install it with: sudo apt install ./build/release/tarvik_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
said=$(cd build/release && cpack -G DEB) || { echo "$said" >&2; exit 1; }
package=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$said")
[[ -f $package ]] || { echo "$said" >&2; echo "make-deb.sh: CPack named no package" >&2; exit 1; }
echo "Made $package ($(du -k "$package" | cut -f1) KiB)"
