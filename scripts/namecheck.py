"""What the source checks share: finding the lines that name a Qt class
outside the files allowed to, checking a check against planted lines, and
the command line (a folder to scan, or --self-test)."""
import pathlib
import re
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".cxx", ".mm"}


def name_pattern(names):
    """The names as whole words, header spellings too, in any letter case
    (<QFileDialog>, <qfiledialog.h>)."""
    return re.compile(r"\b(" + "|".join(sorted(names, key=len, reverse=True)) + r")\b", re.IGNORECASE)


def offenders(root: pathlib.Path, names, allowed, skipped):
    """(file, line number, name, line) for each name a source file under root
    uses that allowed(file) does not grant; folders in skipped, and build
    folders, are not read."""
    pattern = name_pattern(names)
    canonical = {n.lower(): n for n in names}
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root).as_posix()
        top = rel.split("/")[0]
        if top in skipped or top.startswith("build"):
            continue
        if path.suffix not in SUFFIXES or not path.is_file():
            continue
        granted = allowed(rel)
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            for name in sorted({canonical[m.lower()] for m in pattern.findall(line)} - granted):
                yield rel, number, name, line.strip()


def self_test(find, planted, expected) -> int:
    """Runs find(root) on the files planted (path: text) and compares the
    (file, line number, name) it reports with expected."""
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for rel, text in planted.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text, encoding="utf-8")
        found = {(rel, number, name) for rel, number, name, _ in find(root)}
    if found != expected:
        print("self-test failed:\n  missed: %s\n  extra: %s" % (sorted(expected - found), sorted(found - expected)))
        return 1
    print("self-test passed")
    return 0


def main(find, run_self_test, explain) -> int:
    """The checks' command line: --self-test, or the folder to scan (the
    checkout by default); explain(name) says what to use instead."""
    if sys.argv[1:] == ["--self-test"]:
        return run_self_test()
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT
    found = list(find(root))
    for rel, number, name, line in found:
        print(f"{rel}:{number}: {name} {explain(name)}: {line}")
    return 1 if found else 0
