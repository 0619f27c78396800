#!/usr/bin/env bash
# Installs the Debian packages Klarisonic needs to build, run and test.
# Idempotent: asks dpkg first and calls apt-get only for what is missing.
set -euo pipefail

packages=(
  # toolchain; clang and its runtime (libFuzzer, sanitizers) build fuzz/;
  # mold links (the build falls back to the default linker without it)
  cmake ninja-build ccache g++ pkg-config clang libclang-rt-14-dev mold
  # application framework; Qt's own translations (its dialogs in German)
  qt6-base-dev libqt6opengl6-dev qt6-translations-l10n
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # a private X server, real key presses and clicks, the X library that
  # reads its pictures and a reader of its clipboard, for the tests that
  # start the program as a user would
  xvfb xdotool xauth libxcb1-dev xclip
  # the window manager the journey tests run under, as a user's desktop has one
  openbox
  # audio device layers and the servers their tests start
  libasound2-dev libpulse-dev pulseaudio libjack-jackd2-dev jackd2
  # codecs and DSP references
  libgsm1-dev libmp3lame-dev libmpg123-dev libfftw3-dev libsoxr-dev
  # the codec plug-in the tests build (FLAC through libsndfile)
  libsndfile1-dev
  # reference tools that tests and benchmarks compare against; the Icecast 2
  # server the stream tests start (ffmpeg feeds it)
  sox lame eyed3 mpg123 ffmpeg icecast2
  # kills a test's peer process at a chosen system call
  strace
  # VST plug-ins the host is tested with; the time-stretch library and its tool
  lsp-plugins-vst librubberband-dev rubberband-cli
  # the burning library the CD burner front end drives
  libburn-dev
  # the outside reference for the FREEDB disc ids the tests compute
  libdiscid-dev
  # the browser engine of the FREEDB lookup tool (its helper process comes
  # with libqt6webenginecore6-bin)
  qt6-webengine-dev libqt6webenginewidgets6 libqt6webenginecore6-bin
  # the Windows Media stream reader the streamer loads
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
