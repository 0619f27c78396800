#!/usr/bin/env bash
# Sets up and builds Klarisonic, then starts the main program with the given files.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
# A fresh clone in another folder still hits the compiler cache: paths are
# hashed relative to the source root, and the working folder not at all.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

if [ ! -x build/bin/klarisonic ]; then
  echo "klarisonic.sh: the main program is not built yet; the libraries and tests are." >&2
  echo "Run ./test.sh to test what exists." >&2
  exit 1
fi
exec build/bin/klarisonic "$@"
