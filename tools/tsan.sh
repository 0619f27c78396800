#!/usr/bin/env bash
# Builds the suites that play, switch effects and plug-ins, change speed and
# pitch and record with ThreadSanitizer into build-tsan/ and runs them.
#
# Usage: tools/tsan.sh [ctest arguments…]
#   Without arguments the transport, rack and recorder suites run; with
#   arguments (-R <regex>, …) ctest gets those instead.
#   TSAN_JOBS=n     compile jobs (default 3)
#   TSAN_CTEST_JOBS=n   suites at a time (default 2: each runs several
#                   times slower than usual and the audio suites keep time)
#
# Every race report goes to build-tsan/tsan-reports/<suite>.<pid>; the script
# prints each race once (the top frames of our code in its two stacks) with
# the suites that showed it, and exits 1 when there was any race or a suite
# failed. Suppressions (tools/tsan.supp) cover only races inside the system
# libraries that are not built with the sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build-tsan

# Suites of the live sound: the transport on its clock, the effects and
# plug-in racks, speed and pitch while playing, and the recorder with its
# pump, its devices and its windows.
default_regex='^(test_mainwindow/(Transport|TransportOwnClock|EffectsRackPlay|MasterEffectsArea|SpeedAndPitch|MainPluginRack|MainPluginRackWithPlugin|PluginRackJourney|RecordTest|RecordPluginTest|RecorderOwnClock|RecorderDevices|RecorderWindow|LiveWhileBusy)|test_mainwindow_core/(PlayClock|PlayPace|VirtualRecording|RecordPumpRules|RecordingOnPulse|RecordingOnServers|Sources/TransportPump)|test_filters_forms/EffectsRack|test_filters_plugins/(PluginRack|RecorderFilters)|test_devices_recorder/RecorderWindow|test_streamer_link/StreamerLinkRecord|test_platform_pulse/PulseRing|test_mainwindow_session/LiveChain)$'
targets=(test_mainwindow test_mainwindow_core test_filters_forms test_filters_plugins test_devices_recorder test_streamer_link test_platform_pulse test_mainwindow_session)

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f $out/CMakeCache.txt ]; then
  CC=gcc CXX=g++ cmake -S . -B $out -G Ninja -DKLS_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
  cmake -S . -B $out >/dev/null
fi
cmake --build $out -j "${TSAN_JOBS:-3}" --target "${targets[@]}"

ctest_args=("$@")
if [ ${#ctest_args[@]} -eq 0 ]; then ctest_args=(-R "$default_regex"); fi

# The same scratch folders as test.sh: no test touches the real home.
scratch_parent=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_parent=/dev/shm; fi
scratch=$(mktemp -d "$scratch_parent/klt.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" HOME="$scratch"
export QT_QPA_PLATFORM=offscreen
# The sanitizer's dlopen makes the call from its own library, so a suite's
# run path no longer finds the libraries it loads from the program folder.
export LD_LIBRARY_PATH="$root/$out/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

reports=$root/$out/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
# Each process writes its reports to a file of its own (log_path adds the
# pid); a race fails the suite (exit code 66) but does not stop it.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=7 \
suppressions=$root/tools/tsan.supp log_path=$reports/race log_exe_name=1 ${TSAN_OPTIONS:-}"

status=0
(cd $out && ctest --output-on-failure --timeout 3000 -j "${TSAN_CTEST_JOBS:-2}" "${ctest_args[@]}") || status=1

if ! "$root/tools/tsan-summary.py" "$reports"; then status=1; fi
exit $status
