#!/usr/bin/env bash
# Installs the Debian 12 packages Tarvik's build and tests need, when they are missing.
#   scripts/install-deps.sh          native build, tests, benchmarks, fuzz targets, the package
#   scripts/install-deps.sh windows  also the Windows cross build and Wine with a virtual display
set -euo pipefail

packages=(build-essential cmake ninja-build googletest libgtest-dev libgmock-dev
          libbenchmark-dev clang-format flite sox pocketsphinx pocketsphinx-en-us libao-dev
          libpulse-dev
          python3 chromium clang-14 libfuzzer-14-dev libclang-rt-14-dev llvm-14
          zlib1g-dev pulseaudio pulseaudio-utils python3-numpy
          dpkg-dev lintian man-db)  # the Debian package: made, checked, its manual pages read
if [[ "${1:-}" == "windows" ]]; then
    packages+=(mingw-w64 wine wine64 fonts-wine xvfb xauth zip unzip imagemagick)
    packages+=(libz-mingw-w64-dev)  # zlib for tarvik-runway-convert.exe
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "${missing[@]}"
