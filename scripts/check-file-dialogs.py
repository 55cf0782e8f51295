#!/usr/bin/env python3
"""Fails when a source file other than the one file dialog names Qt's file
dialog class.

Every program's file dialogs go through platform/ui/filedialog.cpp, whose
dialog reads no file's content and lists no database file: a dialog built
anywhere else would open the site database to guess its icon and, closing
it again, drop the process's locks on it.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ALLOWED = {"platform/ui/filedialog.cpp"}
SKIPPED = ("build", ".git")
SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".cxx", ".mm"}
NAME = re.compile(r"\bQFileDialog\b")


def offenders(root: pathlib.Path):
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root).as_posix()
        if rel.split("/")[0] in SKIPPED or rel.split("/")[0].startswith("build"):
            continue
        if path.suffix not in SUFFIXES or not path.is_file() or rel in ALLOWED:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            if NAME.search(line):
                yield rel, number, line.strip()


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT
    found = list(offenders(root))
    for rel, number, line in found:
        print(f"{rel}:{number}: file dialog outside platform/ui/filedialog.cpp "
              f"(use kva::ui::chooseFile): {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
