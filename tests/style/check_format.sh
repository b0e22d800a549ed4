#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what the repository's .clang-format makes of it,
# and names the first lines that do.
#   tests/style/check_format.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t files < <(find . \( -path './build*' -o -path './.git' -o -path './out' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -type f -print | sort)
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    head -n 20 <<< "$report" >&2
    echo "FAIL: not formatted with .clang-format (run clang-format -i on the files named above)" >&2
    exit 1
fi
echo "${#files[@]} files formatted with .clang-format"
