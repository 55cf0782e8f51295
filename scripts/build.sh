#!/usr/bin/env bash
# Configures and builds into build/ (Ninja, ccache). Extra arguments go to ninja.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVA_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KVA_BUILD_TYPE:-RelWithDebInfo}
fi
cmake --build "$build" -- "$@"
