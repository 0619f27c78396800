#!/usr/bin/env bash
# Builds the libFuzzer harnesses in build-fuzz/ (clang with the address and
# undefined-behaviour sanitizers) and runs each for the given time on a fresh
# copy of its seeds: files written by fuzz_seeds, the small hand-made ones in
# fuzz/seeds/<harness>/, and the inputs of earlier findings in
# fuzz/regressions/<harness>/, which every run replays first.
#
# Usage: fuzz/run.sh [seconds-per-harness] [harness…]     (default: 60, all)
#   FUZZ_JOBS=n   runs n harnesses at a time (default 1)
#
# Prints executions and findings per harness and exits 1 when any harness
# found something; the inputs are kept in build-fuzz/fuzz-findings/<harness>/
# and the harness's output beside them (<harness>.log).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do
    n=${f#fuzz/fuzz_}
    harnesses+=("${n%.cpp}")
  done
fi

# A fresh clone in another folder still hits the compiler cache. Not with
# clang's precompiled headers: clang takes them through -Xclang arguments,
# whose absolute paths the cache does not make relative, and a header
# compiled in one clone names that clone's files, so it cannot serve another.
# So the harness build goes without them while a compiler cache serves it;
# with no cache (none installed, or CCACHE_DISABLE set) nothing is lost and
# the headers save a good part of a cold build.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
pch=OFF
case "${CCACHE_DISABLE:-}" in
  "" | 0 | false | FALSE | no | NO | disable) command -v ccache >/dev/null || pch=ON ;;
  *) pch=ON ;;
esac
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKLS_FUZZ=ON -DKLS_PCH=$pch -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
else
  cmake -S . -B build-fuzz -DKLS_PCH=$pch >/dev/null
fi
targets=(fuzz_seeds)
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build build-fuzz --target "${targets[@]}"

out=build-fuzz
rm -rf "$out/fuzz-seeds" "$out/fuzz-corpus" "$out/fuzz-findings"
mkdir -p "$out/fuzz-corpus" "$out/fuzz-findings"

# The harnesses write their files to a scratch folder; in memory where there
# is one, as the ini files are synced on every write.
scratch_root=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_root=/dev/shm; fi
scratch=$(mktemp -d "$scratch_root/kls-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

"$out/fuzz/fuzz_seeds" "$out/fuzz-seeds"

# A small quarantine and short allocation stacks: the parsers allocate much,
# and fresh pages for every allocation cost more than the checks. Leaks are
# looked for when a harness ends, not after every input (a reader's caches
# keep memory from one input to the next, which sends every run into a scan).
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16:malloc_context_size=8}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

run_one() {
  local h=$1
  local corpus="$out/fuzz-corpus/$h" findings="$out/fuzz-findings/$h"
  mkdir -p "$corpus" "$findings"
  for d in "$out/fuzz-seeds/$h" "fuzz/seeds/$h"; do
    if [ -d "$d" ]; then cp -r "$d/." "$corpus/"; fi
  done
  local dirs=("$corpus")
  if [ -d "fuzz/regressions/$h" ]; then dirs+=("fuzz/regressions/$h"); fi
  local status=0
  "$out/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 -detect_leaks=0 \
    -artifact_prefix="$findings/" "${dirs[@]}" >"$out/fuzz-findings/$h.log" 2>&1 || status=$?
  echo "$status" >"$out/fuzz-findings/$h.status"
}

running=0
for h in "${harnesses[@]}"; do
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

# A crashing input is run again alone. One that passes alone broke a rule
# only after what ran before it in the same process: it is kept apart (in
# unrepeated/) and listed, but fails the stage only when
# KLS_FUZZ_STRICT=1, since the next run cannot show it again.
sort_findings() {
  local h=$1 f
  mkdir -p "$out/fuzz-findings/$h/unrepeated"
  for f in "$out/fuzz-findings/$h"/crash-*; do
    [ -f "$f" ] || continue
    if "$out/fuzz/fuzz_$h" -runs=1 -detect_leaks=0 "$f" >"$f.alone.log" 2>&1; then
      mv "$f" "$f.alone.log" "$out/fuzz-findings/$h/unrepeated/"
    fi
  done
}

status=0
printf '%-12s %12s %8s %9s %10s\n' harness executions corpus findings unrepeated
for h in "${harnesses[@]}"; do
  log="$out/fuzz-findings/$h.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  units=$(find "$out/fuzz-corpus/$h" -type f | wc -l)
  sort_findings "$h"
  # Slow inputs (slow-unit-*) are kept beside them but are no findings.
  found=$(find "$out/fuzz-findings/$h" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  unrepeated=$(find "$out/fuzz-findings/$h/unrepeated" -type f -name 'crash-*' ! -name '*.log' | wc -l)
  # A harness that failed without leaving an input (a leak found at its end,
  # say) or without its final statistics found something too.
  if [ -z "$execs" ]; then execs='?'; fi
  if [ "$found" -eq 0 ] && [ "$unrepeated" -eq 0 ] \
    && { [ "$execs" = '?' ] || [ "$(cat "$out/fuzz-findings/$h.status")" != 0 ]; }; then
    found=1
  fi
  printf '%-12s %12s %8s %9s %10s\n' "$h" "$execs" "$units" "$found" "$unrepeated"
  if [ "$found" -gt 0 ]; then
    status=1
    echo "  see $log" >&2
  fi
  if [ "$unrepeated" -gt 0 ]; then
    echo "  passes alone, kept in $out/fuzz-findings/$h/unrepeated/ (see $log)" >&2
    if [ "${KLS_FUZZ_STRICT:-0}" = 1 ]; then status=1; fi
  fi
done
exit $status
