#!/usr/bin/env bash
# Sets up, builds and runs every test, then each fuzzing harness for a few
# seconds (KLS_FUZZ_SECONDS, default 3; 0 skips them).
# Usage: ./test.sh [ctest arguments…]   (with arguments only those tests run)
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
# A fresh clone in another folder still hits the compiler cache: paths are
# hashed relative to the source root, and the working folder not at all.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

# No test reads or writes the real home or runtime folder.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/klarisonic-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
export XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"
export HOME="$scratch"
export QT_QPA_PLATFORM=offscreen

(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@")

fuzz_seconds=${KLS_FUZZ_SECONDS:-3}
if [ $# -eq 0 ] && [ "$fuzz_seconds" != 0 ]; then
  ./fuzz/run.sh "$fuzz_seconds"
fi
