#!/usr/bin/env bash
# Fuzzes the older database's reader (gatemind/records/mdbsourcechild.cpp)
# with libFuzzer under ASan and UBSan, from the Jet fixture of the record
# tests. Builds only that target, with clang, into build/fuzz/.
#   scripts/fuzz-mdbreader.sh [seconds=60] [extra libFuzzer options...]
# Needs clang and libclang-rt-14-dev. Findings land in build/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/fuzz
seconds=${1:-60}
shift || true
mkdir -p "$out/corpus" "$out/findings"
cp "$root/tests/gatemind/records/fixtures/DateTestDatabase.mdb" "$out/corpus/"
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  $(pkg-config --cflags libmdb) "$root/tests/gatemind/records/mdbreader_fuzzer.cpp" \
  "$root/gatemind/records/mdbsourcechild.cpp" $(pkg-config --libs libmdb) -o "$out/mdbreader_fuzzer"
# libmdb itself leaks on damaged files; that is the child's to lose, not a
# finding. Its catalog read loops on some damaged files (the console's limits
# end such a reader): those time-outs and the memory they eat are kept as
# findings but do not end the run, so it goes on to what else breaks. libmdb
# complains on both streams for every damaged page; they are closed.
ASAN_OPTIONS=detect_leaks=0 "$out/mdbreader_fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
  -fork=1 -ignore_timeouts=1 -ignore_ooms=1 -close_fd_mask=3 \
  -max_len=280000 -artifact_prefix="$out/findings/" "$@" "$out/corpus"
