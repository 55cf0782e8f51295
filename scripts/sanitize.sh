#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into a build
# folder of its own and runs the tests there. Extra arguments go to ctest:
#
#   scripts/sanitize.sh                  # every test
#   scripts/sanitize.sh -R 'platform|spreadsheet'
#
# KVA_ASAN_BUILD_DIR  the build folder (default build-asan/ in the checkout)
# KVA_ASAN_BUILD_TYPE RelWithDebInfo (default) or Debug
# KVA_ASAN_LEAKS=1    also report leaks at exit (off by default: Qt and the
#                     tests' fixtures hold memory to the end on purpose)
# KVA_ASAN_TARGETS    ninja targets to build instead of everything
#
# The first error stops the test program (halt_on_error), with a stack trace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVA_ASAN_BUILD_DIR:-$root/build-asan}
type=${KVA_ASAN_BUILD_TYPE:-RelWithDebInfo}
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}

san="-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
opt=""
# CMake's Debug is -O0: -O1 keeps it usable at sanitizer speed.
[ "$type" = Debug ] && opt="-O1"

# Options already in the environment come last and so win.
export ASAN_OPTIONS="detect_leaks=${KVA_ASAN_LEAKS:-0}:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen

# The build registers the libWirecodec.so it made in the class registry of
# $XDG_CONFIG_HOME. An instrumented library cannot be loaded by a program
# built without the sanitizers, so this build registers its copy in a
# registry of its own and leaves the user's (which names build/'s) alone.
mkdir -p "$build/config"
export XDG_CONFIG_HOME="$build/config"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_C_FLAGS="$san $opt" -DCMAKE_CXX_FLAGS="$san $opt" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" \
  -DCMAKE_MODULE_LINKER_FLAGS="$san" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -- ${KVA_ASAN_TARGETS:-}

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
