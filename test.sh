#!/usr/bin/env bash
# Sets up, builds and runs every test, then each fuzzing harness for a few
# seconds (KLS_FUZZ_SECONDS, default 3; 0 skips them).
# Usage: ./test.sh [ctest arguments…]   (with arguments only those tests run)
set -euo pipefail
cd "$(dirname "$0")"

# Each stage says how long it took (tools/build-time.sh reads these lines).
stage_start=$SECONDS
stage_done() {
  local s=$((SECONDS - stage_start))
  printf 'test.sh: %s took %d:%02d\n' "$1" $((s / 60)) $((s % 60))
  stage_start=$SECONDS
}

./tools/install-deps.sh
stage_done install
# A fresh clone in another folder still hits the compiler cache: paths are
# hashed relative to the source root, and the working folder not at all.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
stage_done build

# No test reads or writes the real home or runtime folder. The folder lies in
# memory where there is room: the program syncs every settings file it
# writes, and on a busy disk those syncs took longer than most tests.
scratch_parent=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -ge $((4 * 1024 * 1024)) ]; then
  scratch_parent=/dev/shm
fi
# A short name: sockets the tests make inside it must stay within 107 bytes.
scratch=$(mktemp -d "$scratch_parent/kls.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
# The compiler cache stays the user's when the home folder changes: the
# fuzzing harnesses are built after the tests.
if [ -z "${CCACHE_DIR:-}" ] && command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir) && export CCACHE_DIR
fi
export XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"
export HOME="$scratch"
export QT_QPA_PLATFORM=offscreen

# Two suites per core: most wait on servers, timers or other programs much of
# the time. Those that play or record in time keep it beside the others, whose
# priority is lower (kls_test_realtime in cmake/Klarisonic.cmake).
(cd build && ctest --output-on-failure --timeout 600 -j "$((2 * $(nproc)))" "$@")
stage_done ctest

fuzz_seconds=${KLS_FUZZ_SECONDS:-3}
if [ $# -eq 0 ] && [ "$fuzz_seconds" != 0 ]; then
  # One harness per core at a time; each still runs its full time.
  FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)} ./fuzz/run.sh "$fuzz_seconds"
  stage_done fuzz
fi
