#!/usr/bin/env bash
# Builds the benchmarks into a folder of their own (not part of the tests),
# runs the ones with a speed goal, each beside its reference in the same
# run, and ends with one line per goal:
#   ratio <name> <ours/reference> goal <op> <value> holds|missed
# The large sites (1,000,000 swipes) are made once and kept in the build
# folder (bench-sites/; delete it after a change of the site's shape).
#   KVA_BENCH_BUILD_DIR  the build folder (default build-bench)
#   KVA_BENCH_RUNS       child runs per figure of period and start-up (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVA_BENCH_BUILD_DIR:-$root/build-bench}
runs=${KVA_BENCH_RUNS:-3}
KVA_BUILD_DIR=$build KVA_CMAKE_ARGS="-DKVA_BENCH=ON" "$root/scripts/build.sh" -j3 \
  saverecord_bench settle_bench period_bench startup_bench
export KVA_BENCH_CACHE=$build/bench-sites
out=$build/bench-results
mkdir -p "$out"
bin=$build/bin

echo "== storing swipes (SaveRecord, one record's download) beside the same rows by kept statements"
"$bin/saverecord_bench" --benchmark_filter='BM_Store|BM_LivePoll|BM_SyncBeforeClear' \
  --benchmark_out="$out/saverecord.json" --benchmark_out_format=json
echo "== settlement of 1,000 x 31 beside reading its input and writing its rows, in turns each round"
"$bin/settle_bench" --benchmark_filter=BM_SettleBesideReadWrite \
  --benchmark_out="$out/settle.json" --benchmark_out_format=json
echo "== month inquiry beside the bare aggregate"
"$bin/period_bench" "$runs" | tee "$out/period.txt"
echo "== start-up, large site beside empty (the console to its main window, in turns)"
"$bin/startup_bench" "$runs" | tee "$out/startup.txt"

echo "== goals"
python3 - "$out" <<'PY'
import json, re, sys
out = sys.argv[1]

def gb(name):
    return json.load(open(f"{out}/{name}.json"))["benchmarks"]

def median(benches, prefix, field):
    for b in benches:
        if b["name"].startswith(prefix) and b.get("aggregate_name") == "median":
            return b[field]
    raise SystemExit(f"no median of {prefix}")

def line(name, value, op, goal):
    ok = value <= goal if op == "<=" else value >= goal
    print(f"ratio {name} {value:.3f} goal {op} {goal} {'holds' if ok else 'missed'}")

s = gb("saverecord")
# Beside the reference that makes the path's reads and writes through Qt SQL
# (of_ref, beside the writes alone, is in the JSON).
line("store-pointer-vs-qt-reference", median(s, "BM_StorePointer", "of_ref_with_lookups"), ">=", 0.85)
line("store-older", median(s, "BM_StoreOlder", "of_ref"), ">=", 0.85)
line("live-poll", median(s, "BM_LivePoll", "of_ref"), ">=", 0.6)

p = open(f"{out}/period.txt").read()
ratio = float(re.search(r"period inquiry into the grid\s+\d+\s+[\d.]+\s+\(([\d.]+) x", p).group(1))
first = float(re.search(r"period inquiry, first rows\s+([-\d.]+)", p).group(1))
line("month-inquiry", ratio, "<=", 1.5)
ok = 0 <= first < 1.0
print(f"ratio month-inquiry-first-rows-s {first:.3f} goal < 1.0 {'holds' if ok else 'missed'}")

t = gb("settle")
# The median of the rounds' ratios: each round times the three in turns.
line("settlement-vs-read-write", median(t, "BM_SettleBesideReadWrite", "ratio"), "<=", 1.2)
line("settlement-s", median(t, "BM_SettleBesideReadWrite", "settle_s"), "<=", 1.0)

u = open(f"{out}/startup.txt").read()
program = float(re.search(r"^program, large site\s+[\d.]+\s+\(([\d.]+) x", u, re.M).group(1))
line("startup-big-vs-empty", program, "<=", 1.1)
PY
