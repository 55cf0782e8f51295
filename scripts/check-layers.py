#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own, or when units
need each other.

The folders are layered; a folder may include its own files and those of the
folders below it, never one above or beside it at the same height. Tests,
benchmarks and the simulator may include anything below them.

A unit is a source and its header of the same name in the same folder. When
unit A includes B's header and B (directly or through other units) includes
A's, neither can be read or changed alone; every such ring is reported.
"""
import pathlib
import re
import sys

# Height of each folder; a file may include a folder of lower height (and its own).
RANKS = {
    "platform": 0,
    "common": 1,
    "common/ui": 1,
    "common/report": 1,
    "wirecodec": 2,
    "gatemind/core": 3,
    "gatemind/link": 4,
    "gatemind/records": 5,
    "gatemind/collection": 6,
    "gatemind/commands": 7,
    "gatemind/windows": 8,
    "gatemind/site": 9,
    "gatemind/rights": 9,
    "gatemind/personnel": 9,
    "gatemind/reports": 9,
    "gatemind/mainwindow": 10,
    "gatemind/app": 11,
    "gatemind/demo": 11,
}
# Widget folders beside a widget-free layer: the same height, and they may
# include that layer (the layer itself never includes them).
UI_OF = {"common/ui": "common", "common/report": "common"}
# Separate programs: each may include platform, common and wirecodec's
# interface, and its own folders, never the console's.
PROGRAMS = ["tallyclock", "probes", "launchdeck", "ctlsim"]
SHARED = ("platform", "common", "common/ui", "common/report", "wirecodec")
# Layered folders inside a program: each includes the shared folders and its
# own program's lower folders only.
PROGRAM_RANKS = {
    "tallyclock/shell": 0,
    "tallyclock/windows": 1,
    "tallyclock/settlement": 2,
    "tallyclock/shifts": 2,
    "tallyclock/shiftform": 2,
    "tallyclock/leave": 2,
    "tallyclock/reports": 2,
    "tallyclock/app": 3,
    "launchdeck/model": 0,
    "launchdeck/player": 1,
    "launchdeck/designer": 2,
    "launchdeck/app": 3,
}
UNCHECKED = ["tests", "bench", "build"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: str):
    best = None
    for f in RANKS:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    if best:
        return best
    for f in PROGRAM_RANKS:
        if path.startswith(f + "/"):
            return f
    for p in PROGRAMS:
        if path.startswith(p + "/"):
            # Subfolders of a program share its height unless it is platform-like.
            return p
    return None


def allowed(src: str, dst: str) -> bool:
    if src == dst or UI_OF.get(src) == dst:
        return True
    if src in PROGRAM_RANKS:
        if dst in SHARED:
            return True
        return (dst in PROGRAM_RANKS and dst.split("/")[0] == src.split("/")[0]
                and PROGRAM_RANKS[dst] < PROGRAM_RANKS[src])
    if src in PROGRAMS:
        return dst in SHARED or dst.startswith(src)
    if dst in PROGRAMS or dst in PROGRAM_RANKS:
        return False
    return RANKS[dst] < RANKS[src]


def unit_rings(needs: dict) -> list:
    """Strongly connected groups of more than one unit (Tarjan, iterative)."""
    index, low, on_stack, stack, rings = {}, {}, set(), [], []
    counter = 0
    for start in sorted(needs):
        if start in index:
            continue
        work = [(start, iter(sorted(needs.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(needs.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                ring = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    ring.append(top)
                    if top == node:
                        break
                if len(ring) > 1:
                    rings.append(sorted(ring))
    return sorted(rings)


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    bad = []
    headers = set()
    # unit -> {unit whose header it includes: "file:line" of the first such include}
    needs = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".hpp", ".c"):
            continue
        rel = path.relative_to(root).as_posix()
        if rel.split("/")[0] in UNCHECKED or rel.split("/")[0].startswith("build"):
            continue
        src = folder_of(rel)
        if src is None:
            continue
        unit = rel.rsplit(".", 1)[0]
        if path.suffix in (".h", ".hpp"):
            headers.add(unit)
        for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1).rsplit(".", 1)[0]
            if target != unit and m.group(1).endswith((".h", ".hpp")):
                needs.setdefault(unit, {}).setdefault(target, f"{rel}:{n}")
            dst = folder_of(m.group(1))
            if dst is None or allowed(src, dst):
                continue
            bad.append(f"{rel}:{n}: {src} includes {m.group(1)} ({dst} is not below it)")
    for b in bad:
        print(b)
    graph = {u: {t for t in ts if t in headers} for u, ts in needs.items()}
    rings = unit_rings(graph)
    for ring in rings:
        members = set(ring)
        print("units that need each other: " + " <-> ".join(ring))
        for u in ring:
            for t in sorted(graph.get(u, ())):
                if t in members:
                    print(f"  {needs[u][t]}: includes {t}.h")
    print(f"layer check: {len(bad)} upward include(s), {len(rings)} ring(s) of units")
    return 1 if bad or rings else 0


if __name__ == "__main__":
    sys.exit(main())
