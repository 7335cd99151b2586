#!/usr/bin/env bash
# Every float bit pattern's 7-digit number text against the C library's
# "%.7g", and the other digit counts on a sample, on all cores.
#   tests/number_text_exhaustive.sh [build directory, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
[ -f "$build/CMakeCache.txt" ] || cmake --preset default
cmake --build "$build" -j "$(nproc)" --target number_text_exhaustive
"$build/bin/number_text_exhaustive" --stride 1 --other-digits-stride 4099
