#!/usr/bin/env bash
# Builds the benchmarks into a folder of their own (not part of the tests),
# runs the ones with a speed goal, each beside its reference in the same
# run, and ends with one line per goal, the median of the rounds' ratios
# with their spread, then the figures by the order the sides ran in:
#   ratio <name> <ours/reference> goal <op> <value> holds|missed (<low> to <high> over <n> rounds)
# The rights work (rights_bench) has no reference: its lines give the median
# time in seconds of each call at 1,000 and 50,000 cards (the time another
# writer waits for it), and the statements of one look at a card at a door,
# which must not grow with the site. The owed send (person_bench) runs
# beside upload all to the same door, at 5,000 and 20,000 cards, and its
# cost a card must not grow between them; the deletions the day's look owes
# at a site of 50,000 cards where 5,000 expire on one day, which the console
# sends by itself, run beside the owed send of the same deletions. The day's
# deletions of 3,000 expiring cards at two simulated doors that answer at
# once, and "upload all" of the same cards, each run beside the same frames
# waiting their whole time-outs (the console's time: real time plus what the
# waits let pass on a fake clock). The terminal (terminal_bench) has
# none either: its lines give the Netprobe window's longest event-loop stall and
# its peak memory while a peer sends 64 KiB replies, the median of its child
# runs (the median gap beside the stall). A benchmark that stopped (its check
# failed) prints "ratio <name> - goal ... missed (no rounds of <benchmark>)";
# the other lines still follow, and the script fails at the end.
# The large sites (1,000,000 swipes) are made once and kept in the build
# folder (bench-sites/; delete it after a change of the site's shape).
#   KVA_BENCH_BUILD_DIR  the build folder (default build-bench)
#   KVA_BENCH_RUNS       rounds of each of the six orders of the month inquiry's
#                        three sides, and child runs per figure of start-up and of the
#                        terminal (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVA_BENCH_BUILD_DIR:-$root/build-bench}
runs=${KVA_BENCH_RUNS:-3}
KVA_BUILD_DIR=$build KVA_CMAKE_ARGS="-DKVA_BENCH=ON" "$root/scripts/build.sh" -j3 \
  saverecord_bench settle_bench period_bench startup_bench rights_bench recordexport_bench \
  terminal_bench person_bench commafile_bench
export KVA_BENCH_CACHE=$build/bench-sites
out=$build/bench-results
mkdir -p "$out"
bin=$build/bin

echo "== storing swipes (SaveRecord; the older models' real download) beside the same statements, kept"
"$bin/saverecord_bench" --benchmark_filter='BM_Store|BM_LivePoll|BM_SyncBeforeClear' \
  --benchmark_out="$out/saverecord.json" --benchmark_out_format=json
echo "== settlement of 1,000 x 31 beside reading its input and writing its rows, in each order in turn"
"$bin/settle_bench" --benchmark_filter=BM_SettleBesideReadWrite \
  --benchmark_out="$out/settle.json" --benchmark_out_format=json
echo "== month inquiry beside the bare aggregate, in each order in turn"
"$bin/period_bench" "$runs" | tee "$out/period.txt"
echo "== start-up without the splash, large site beside empty (the console to its main window, in turns)"
"$bin/startup_bench" "$runs" | tee "$out/startup.txt"
echo "== rights work at 1,000 and 50,000 cards: door saves, the first look at passed dates, the owed list, group and person saves, a card's look"
"$bin/rights_bench" --benchmark_out="$out/rights.json" --benchmark_out_format=json

echo "== the owed send at 5,000 and 20,000 cards beside upload all of the same persons to the same door, in turns"
"$bin/person_bench" --benchmark_filter=BM_OwedSendBesideUploadAll \
  --benchmark_out="$out/owed.json" --benchmark_out_format=json
echo "== the deletions the day's look owes (5,000 of 50,000 cards expire) sent by the console itself beside the owed send of them, in turns"
"$bin/person_bench" --benchmark_filter=BM_LookDeletionsBesideOwedSend \
  --benchmark_out="$out/lookdeletions.json" --benchmark_out_format=json

echo "== the day's deletions of 3,000 expiring cards at two doors, and upload all of them, beside the same frames each waiting its whole time-out"
"$bin/person_bench" --benchmark_filter='BM_DayDeletionsBesideWholeWaits|BM_UploadAllBesideWholeWaits' \
  --benchmark_out="$out/wholewaits.json" --benchmark_out_format=json

echo "== the raw record export at 100,000 and 400,000 records beside one read writing the same bytes"
"$bin/recordexport_bench" --benchmark_out="$out/recordexport.json" --benchmark_out_format=json

echo "== the comma text reader over 32 MiB files of four shapes beside two plain readings of the same bytes"
"$bin/commafile_bench" --benchmark_out="$out/commafile.json" --benchmark_out_format=json

echo "== the Netprobe window while a peer sends 64 KiB replies: the event loop's longest stall and peak memory"
# A run that stops leaves its goals missed below; the other benchmarks' lines still follow.
"$bin/terminal_bench" "$runs" | tee "$out/terminal.txt" || true

echo "== goals (the median of the rounds' ratios; the spread over the rounds beside it)"
python3 - "$out" <<'PY'
import json, re, statistics, sys
out = sys.argv[1]
ORDERS = ["abc", "acb", "bac", "bca", "cab", "cba"]

def gb(name):
    return json.load(open(f"{out}/{name}.json"))["benchmarks"]

def rounds(benches, prefix, field):
    return [b for b in benches
            if b["name"].startswith(prefix) and b.get("run_type") == "iteration"
            and not b.get("error_occurred") and field in b]

# A benchmark that stopped (or did not run) misses its goal; the other
# goals are still printed, and the script ends in failure.
class NoRounds(Exception):
    pass
failed = []

def median(benches, prefix, field):
    v = [b[field] for b in rounds(benches, prefix, field)]
    if not v:
        raise NoRounds(prefix)
    return statistics.median(v)

def spread(benches, prefix, field):
    v = [b[field] for b in rounds(benches, prefix, field)]
    return f" ({min(v):.3f} to {max(v):.3f} over {len(v)} rounds)"

def line(name, value, op, goal, extra="", digits=3):
    ok = value <= goal if op == "<=" else value == goal if op == "==" else value >= goal
    print(f"ratio {name} {value:.{digits}f} goal {op} {goal} {'holds' if ok else 'missed'}{extra}")

def no_rounds(name, op, value, prefix):
    print(f"ratio {name} - goal {op} {value} missed (no rounds of {prefix})")
    failed.append(prefix)

def goal(benches, name, prefix, field, op, value):
    try:
        line(name, median(benches, prefix, field), op, value, spread(benches, prefix, field))
    except NoRounds:
        no_rounds(name, op, value, prefix)

# The figure by the order the sides ran in (a, b, c: the benchmark's sides
# in the order it names them).
def by_order(benches, prefix, field):
    groups = {}
    for b in rounds(benches, prefix, field):
        if "order" in b:
            groups.setdefault(int(b["order"]), []).append(b[field])
    for o in sorted(groups):
        v = groups[o]
        print(f"  {prefix} {field}, order {ORDERS[o]}: {statistics.median(v):.3f}"
              f" ({min(v):.3f} to {max(v):.3f} over {len(v)} rounds)")

s = gb("saverecord")
# Beside the reference that makes the path's statements through Qt SQL
# (of_ref, beside the writes alone, is in the JSON).
goal(s, "store-pointer-vs-qt-reference", "BM_StorePointer", "of_ref_with_lookups", ">=", 0.85)
goal(s, "store-older", "BM_StoreOlder", "of_ref", ">=", 0.85)
goal(s, "live-poll", "BM_LivePoll", "of_ref", ">=", 0.6)

p = open(f"{out}/period.txt").read()
m = re.search(r"period inquiry into the grid\s+\d+\s+[\d.]+\s+\(([\d.]+) x.*?; ([\d.]+) to ([\d.]+) over (\d+) rounds", p)
line("month-inquiry", float(m.group(1)), "<=", 1.5,
     f" ({float(m.group(2)):.3f} to {float(m.group(3)):.3f} over {m.group(4)} rounds)")
m = re.search(r"period inquiry, first rows\s+([-\d.]+)\s+\(([-\d.]+) to ([-\d.]+)", p)
first = float(m.group(1))
ok = 0 <= first < 1.0
print(f"ratio month-inquiry-first-rows-s {first:.3f} goal < 1.0 {'holds' if ok else 'missed'}"
      f" ({float(m.group(2)):.3f} to {float(m.group(3)):.3f})")

t = gb("settle")
# The median of the rounds' ratios: each round times the three in turns.
goal(t, "settlement-vs-read-write", "BM_SettleBesideReadWrite", "ratio", "<=", 1.2)
goal(t, "settlement-s", "BM_SettleBesideReadWrite", "settle_s", "<=", 1.0)

u = open(f"{out}/startup.txt").read()
m = re.search(r"^program, large site\s+[\d.]+\s+\(([\d.]+) x.*?; ([\d.]+) to ([\d.]+) over (\d+) rounds", u, re.M)
line("startup-big-vs-empty", float(m.group(1)), "<=", 1.1,
     f" ({float(m.group(2)):.3f} to {float(m.group(3)):.3f} over {m.group(4)} rounds)")

r = gb("rights")
def one(benches, prefix):
    v = [b for b in benches if b["name"].startswith(prefix) and not b.get("error_occurred")
         and b.get("run_type") == "iteration"]
    if not v:
        raise NoRounds(prefix)
    return v[0]
# Each call's median over its rounds; the goal: no rights work holds the
# write lock for more than 2 s at 50,000 cards (1,000 cards held to the
# same), a door's description saved in milliseconds, a group's save (every
# card of the site in the group) within 1 s, and a save that narrows the
# group's right at one door, marking each card's upload due there, within
# 1 s (at four doors, four times that).
def seconds(name, prefix, goal_s, digits=3):
    try:
        b = one(r, prefix)
    except NoRounds as e:
        no_rounds(name, "<=", goal_s, e)
        return
    line(name, b["median_s"], "<=", goal_s,
         f" ({b['min_s']:.{digits}f} to {b['max_s']:.{digits}f} over {b['iterations']} rounds)", digits)

for name, bench, goal_s, digits in (("door-description", "BM_DoorDescription", 0.05, 5),
                                    ("door-expiry-on", "BM_DoorExpiryOn", 2.0, 3),
                                    ("first-date-look", "BM_FirstDateLook", 2.0, 3),
                                    ("owed-regained", "BM_OwedRegained", 2.0, 3),
                                    ("group-save", "BM_GroupSave", 1.0, 3),
                                    ("person-save", "BM_PersonSave", 2.0, 5)):
    for cards, size in ((1000, "1k"), (50000, "50k")):
        seconds(f"rights-{name}-{size}-s", f"{bench}/{cards}/", goal_s, digits)
seconds("rights-narrow-one-door-50k-s", "BM_NarrowSave/50000/1/", 1.0)
seconds("rights-narrow-four-doors-50k-s", "BM_NarrowSave/50000/4/", 4.0)

o = gb("owed")
# The owed send beside upload all of the same persons to the same door: the
# console's own work (the link thread's processor time; the protocol's waits
# alike on both sides), over four rounds in turns; the goal: a card costs
# no more than in the upload (ratio <= 1.2), and the send of 20,000 cards
# no more than 4.6 times that of 5,000, each in its median round (a cost a
# card that does not grow with the list holds 4).
per_card = {}
for cards, size in ((5000, "5k"), (20000, "20k")):
    try:
        b = one(o, f"BM_OwedSendBesideUploadAll/{cards}/")
    except NoRounds as e:
        no_rounds(f"owed-send-vs-upload-all-{size}", "<=", 1.2, e)
        continue
    line(f"owed-send-vs-upload-all-{size}", b["ratio"], "<=", 1.2,
         f" ({b['ratio_min']:.3f} to {b['ratio_max']:.3f} a round; real time {b['wall_ratio']:.3f};"
         f" {b['owed_ms_per_card']:.3f} ms a card)")
    per_card[cards] = b["owed_ms_per_card"]
if len(per_card) == 2:
    line("owed-send-20k-vs-5k", per_card[20000] * 20000 / (per_card[5000] * 5000), "<=", 4.6)
else:
    no_rounds("owed-send-20k-vs-5k", "<=", 4.6, "BM_OwedSendBesideUploadAll")
# The deletions the day's look owes for 5,000 cards of 50,000 whose last day
# passed, which the console sends by itself (its tick's job), beside the
# owed send of the same deletions to the same door: the link thread's
# processor time over four rounds in turns; the goal: a card costs no more
# than in the owed send (ratio <= 1.2, as above). The look's own time a card
# and the ratio with it counted on the console's side are beside it.
try:
    b = one(gb("lookdeletions"), "BM_LookDeletionsBesideOwedSend/5000/")
    line("look-deletions-vs-owed-send-50k", b["ratio"], "<=", 1.2,
         f" ({b['ratio_min']:.3f} to {b['ratio_max']:.3f} a round; real time {b['wall_ratio']:.3f};"
         f" {b['own_ms_per_card']:.3f} against {b['owed_ms_per_card']:.3f} ms a card;"
         f" the look {b['look_ms_per_card']:.3f} ms a card, with it {b['with_look_ratio']:.3f})")
except NoRounds as e:
    no_rounds("look-deletions-vs-owed-send-50k", "<=", 1.2, e)
# A card's frames end with their door's acknowledgement: the day's
# deletions and upload all of 3,000 cards at two doors that answer at once,
# the console's time (real, and the waits on the fake clock) over that of the
# same frames each waiting its whole time-out, the median of the rounds.
ww = gb("wholewaits")
for name, prefix in (("day-deletions-vs-whole-waits-3k", "BM_DayDeletionsBesideWholeWaits/3000/"),
                     ("upload-all-vs-whole-waits-3k", "BM_UploadAllBesideWholeWaits/3000/")):
    try:
        b = one(ww, prefix)
        line(name, b["ratio"], "<=", 0.05,
             f" ({b['ratio_min']:.4f} to {b['ratio_max']:.4f} a round; {b['path_console_s']:.1f} s against"
             f" {b['ref_console_s']:.0f} s)", 4)
    except NoRounds as e:
        no_rounds(name, "<=", 0.05, e)
try:
    b = one(r, "BM_LookAt/50000/")
    line("rights-lookat-statements-50k", b["statements"], "==", int(b["statements_at_1000"]),
         f" (the count at 1,000 cards; engine steps {b['vm_steps']:.0f} at 50,000, {b['vm_steps_at_1000']:.0f} at 1,000;"
         f" {b['median_s'] * 1e3:.3f} ms a look)", 0)
except NoRounds as e:
    no_rounds("rights-lookat-statements-50k", "==", "the count at 1,000 cards", e)

x = gb("recordexport")
# The export beside one read of the same rows writing the same bytes, at
# each size (the export also reads each row's date for the day files and
# keeps its files in a table: about three times the bare read); and its
# growth, the goal: the ratio at four times the records over the ratio at
# the smaller size (an export that grows with its rows holds 1).
ratios = {}
for records, size in ((100000, "100k"), (400000, "400k")):
    prefix = f"BM_RawExport/{records}/"
    goal(x, f"raw-export-{size}", prefix, "ratio", "<=", 4.0)
    try:
        ratios[size] = median(x, prefix, "ratio")
    except NoRounds:
        pass
if len(ratios) == 2:
    line("raw-export-growth-400k-vs-100k", ratios["400k"] / ratios["100k"], "<=", 1.25)
else:
    no_rounds("raw-export-growth-400k-vs-100k", "<=", 1.25, "BM_RawExport")

c = gb("commafile")
# The comma text reader (the whole file read to tell its form, then read by
# it) beside the same bytes read twice and split at every comma, on each
# shape of file (an export's rows; ditto marks that would pair up as quotes;
# a quote nothing closes; one value in quotes over the whole file): the goal,
# a cost of the same order as the plain reading whatever the file holds
# (ratio <= 3: no shape goes quadratic), and the memory it holds bounded
# however long the file or its values (held_mb <= 64 for 32 MiB).
for arg, shape in ((0, "export"), (1, "ditto-marks"), (2, "open-quote"), (3, "one-value")):
    goal(c, f"commafile-{shape}", f"BM_CommaFile/{arg}/", "ratio", "<=", 3.0)
    goal(c, f"commafile-{shape}-held-mb", f"BM_CommaFile/{arg}/", "held_mb", "<=", 64)

# The terminal's own goal lines (the median of its runs, the spread beside it).
w = [l for l in open(f"{out}/terminal.txt").read().splitlines() if l.startswith("ratio terminal-")]
for l in w:
    print(l)
if len(w) < 2:
    no_rounds("terminal-longest-stall-ms", "<", 500, "terminal_bench")
    no_rounds("terminal-peak-mb", "<", 100, "terminal_bench")

print("== by order of the sides (settlement: a settle, b read, c write; stores: a path, b reference, c the other)")
by_order(t, "BM_SettleBesideReadWrite", "ratio")
by_order(s, "BM_StorePointer", "of_ref_with_lookups")
by_order(s, "BM_StoreOlder", "of_ref")
if failed:
    sys.exit("no rounds of: " + ", ".join(failed))
PY
