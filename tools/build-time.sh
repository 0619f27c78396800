#!/usr/bin/env bash
# Times ./test.sh on two cores from a fresh clone: once cold (no compiler
# cache) and once warm (a compiler cache filled by an earlier build of the
# same commit in another folder, as CI finds it), and prints the time of each
# stage: install, configure+build, ctest, fuzz.
#
# Usage: tools/build-time.sh [commit]        (default: HEAD)
#        tools/build-time.sh --report <dir>  (the table of an earlier run's logs)
#   KLS_TIME_CPUS=0,1         the cores the timed runs are held to
#   KLS_TIME_RUNS="cold warm" the runs to make
#   KLS_FILL_CPUS=list        fills the cache on these other cores while the
#                             cold run goes on (default: after it, on
#                             KLS_TIME_CPUS)
#   KLS_FILL_JOBS=n           parallel compile jobs of that fill (default 3)
#   KLS_TIME_DIR=dir          where the clones and logs go (default: a new
#                             folder in $TMPDIR or /tmp, removed at the end)
#
# The compiler cache of the warm run lives in that folder: the user's own
# cache is neither read by the cold run nor filled by these runs.
set -euo pipefail

# Each output line with the seconds since the run started before it.
stamp() {
  local start=${1/./} line ms
  while IFS= read -r line; do
    ms=$(((${EPOCHREALTIME/./} - start) / 1000))
    printf '%d.%03d\t%s\n' $((ms / 1000)) $((ms % 1000)) "$line"
  done
}

fresh_clone() {
  rm -rf "$1"
  git clone --quiet --no-checkout "$root" "$1"
  git -C "$1" checkout --quiet --detach "$commit"
}

# run_timed <name> <env assignments…>: test.sh in a fresh clone on $cpus.
run_timed() {
  local name=$1
  shift
  local dir="$work/$name"
  fresh_clone "$dir"
  local start=$EPOCHREALTIME status=0
  (cd "$dir" && env "$@" taskset -c "$cpus" ./test.sh) 2>&1 | stamp "$start" >"$work/$name.log" \
    || status=$?
  echo "$status" >"$work/$name.status"
  # Each step's time, for the table of where the build time goes.
  cp "$dir/build/.ninja_log" "$work/$name.ninja_log" 2>/dev/null || true
  cp "$dir/build-fuzz/.ninja_log" "$work/$name.fuzz.ninja_log" 2>/dev/null || true
  rm -rf "$dir"
}

# fill <cpus> <jobs>: builds everything a test run builds (the main tree and
# the fuzzing harnesses) into the private cache, running no test.
fill() {
  local dir="$work/fill"
  fresh_clone "$dir"
  (cd "$dir" && export CCACHE_DIR="$work/ccache" CCACHE_MAXSIZE=40G CMAKE_BUILD_PARALLEL_LEVEL="$2" \
    && taskset -c "$1" ./test.sh -N && { taskset -c "$1" ./fuzz/run.sh 1 || test -x build-fuzz/fuzz/fuzz_seeds; }) \
    >"$work/fill.log" 2>&1 || { echo "build-time: filling the cache failed, see $work/fill.log" >&2; return 1; }
  rm -rf "$dir"
}

# Stage times of one run's log: install, configure+build, ctest, fuzz, total.
# test.sh marks the end of each stage ("test.sh: <stage> took …"); an older
# test.sh without marks is split where ctest starts and ends, its install
# counted with the build.
stages() {
  awk -F'\t' '
    function mmss(s) { return sprintf("%d:%02d", int(s / 60), int(s % 60)) }
    $2 ~ /^test\.sh: (install|build|ctest|fuzz) took/ {
      split($2, w, " "); marked[w[2]] = $1; any = 1
    }
    $2 ~ /^Test project / && !test_start { test_start = $1 }
    $2 ~ /^Total Test time/ { test_end = $1 }
    { last = $1 }
    END {
      if (any) {
        # A stage that failed has no mark: it ran to the end of the log.
        install = marked["install"]
        build = ("build" in marked) ? marked["build"] : last
        ctest = ("ctest" in marked) ? marked["ctest"] : last
        fuzz = ("fuzz" in marked) ? marked["fuzz"] : last
        printf "%s %s %s %s %s\n", mmss(install), mmss(build - install), mmss(ctest - build),
          mmss(fuzz - ctest), mmss(last)
      } else {
        printf "%s %s %s %s %s\n", "-", mmss(test_start), mmss(test_end - test_start),
          mmss(last - test_end), mmss(last)
      }
    }' "$1"
}

report() {
  local run i b t f all
  echo
  printf '%-6s %9s %17s %9s %9s %9s  %s\n' run install configure+build ctest fuzz total result
  for run in cold warm; do
    [ -f "$work/$run.log" ] || continue
    read -r i b t f all < <(stages "$work/$run.log")
    printf '%-6s %9s %17s %9s %9s %9s  %s\n' "$run" "$i" "$b" "$t" "$f" "$all" \
      "exit $(cat "$work/$run.status" 2>/dev/null || echo '?')"
  done
  for run in cold warm; do
    [ -f "$work/$run.log" ] || continue
    echo "$run: $(grep -aE 'tests passed|tests failed' "$work/$run.log" | tail -1 | cut -f2-)"
  done
  if [ -f "$work/warm.log" ] && [ -d "$work/ccache" ]; then
    echo "warm cache: $(CCACHE_DIR="$work/ccache" ccache --print-stats 2>/dev/null |
      awk -F'\t' '$1=="direct_cache_hit"{d=$2} $1=="preprocessed_cache_hit"{p=$2} $1=="cache_miss"{m=$2}
                  END{printf "%d hits, %d misses", d+p, m}')"
  fi
}

# The whole script is read before it runs, so editing it meanwhile is safe.
main() {
  if [ "${1:-}" = --report ]; then
    work=$2
    report
    return
  fi
  root=$(cd "$(dirname "$0")/.." && git rev-parse --show-toplevel)
  commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
  cpus=${KLS_TIME_CPUS:-0,1}
  local fill_cpus=${KLS_FILL_CPUS:-} fill_jobs=${KLS_FILL_JOBS:-3} runs=${KLS_TIME_RUNS:-cold warm}
  if [ -n "${KLS_TIME_DIR:-}" ]; then
    work=$KLS_TIME_DIR
    mkdir -p "$work"
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/kls-build-time.XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
  echo "build-time: commit $commit, timed on cores $cpus, logs in $work"

  local fill_pid=
  if [[ " $runs " == *" warm "* ]] && [ -n "$fill_cpus" ]; then
    fill "$fill_cpus" "$fill_jobs" &
    fill_pid=$!
  fi
  if [[ " $runs " == *" cold "* ]]; then
    echo "build-time: cold run…"
    run_timed cold CCACHE_DISABLE=1
  fi
  if [[ " $runs " == *" warm "* ]]; then
    if [ -n "$fill_pid" ]; then
      wait "$fill_pid"
    else
      echo "build-time: filling a private compiler cache…"
      fill "$cpus" "$(taskset -c "$cpus" nproc)"
    fi
    CCACHE_DIR="$work/ccache" ccache --zero-stats >/dev/null
    echo "build-time: warm run…"
    run_timed warm CCACHE_DIR="$work/ccache" CCACHE_MAXSIZE=40G
  fi
  report
}

main "$@"
exit
