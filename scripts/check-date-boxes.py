#!/usr/bin/env python3
"""Fails when a program source file other than the date boxes' own names one
of Qt's date or time boxes.

Forms hold their date and time boxes as kva::DateEdit, kva::TimeEdit and
kva::DateTimeEdit (common/ui/dateedit.h) and read them through value(),
which gives nothing while the box holds an entry it refused. Qt's own
boxes, or Qt's date(), time() and dateTime() read through a pointer to one,
give the value the refused entry left standing: a command would act on a
date its user did not mean. Tests may name Qt's boxes to read what a box
shows.

Run with --self-test to check the check on planted lines.
"""
import pathlib
import re
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SKIPPED = ("build", ".git", "tests")
SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".cxx", ".mm"}
NAMES = ("QDateEdit", "QTimeEdit", "QDateTimeEdit")
# Header names count too, in any letter case (<QDateEdit>, <qdatetimeedit.h>).
PATTERN = re.compile(r"\b(" + "|".join(NAMES) + r")\b", re.IGNORECASE)
# The boxes themselves.
ALLOWED = {"common/ui/dateedit.h", "common/ui/dateedit.cpp"}


def offenders(root: pathlib.Path):
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root).as_posix()
        top = rel.split("/")[0]
        if top in SKIPPED or top.startswith("build") or rel in ALLOWED:
            continue
        if path.suffix not in SUFFIXES or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            for name in sorted({m for m in PATTERN.findall(line)}):
                yield rel, number, name, line.strip()


def self_test() -> int:
    planted = {
        "gatemind/a.h": "class QDateEdit;\nkva::DateEdit* DTPicker1 = nullptr;\n",
        "gatemind/a.cpp": "#include <QDateTimeEdit>\n"
                          "for (QTimeEdit* t : {dtpStart, dtpEnd}) {}\n"
                          "#include <qdatetimeedit.h>\n"
                          "connect(t, &kva::TimeEdit::timeChanged, this, f);\n",
        "common/ui/dateedit.h": "class TypedBox : public QDateEdit {};\n",
        "tests/a_test.cpp": "findChild<QDateEdit*>();\n",
        "build-x/gen.cpp": "QDateEdit d;\n",
    }
    expected = {
        ("gatemind/a.h", 1, "QDateEdit"),
        ("gatemind/a.cpp", 1, "QDateTimeEdit"),
        ("gatemind/a.cpp", 2, "QTimeEdit"),
        ("gatemind/a.cpp", 3, "qdatetimeedit"),
    }
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for rel, text in planted.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text, encoding="utf-8")
        found = {(rel, number, name) for rel, number, name, _ in offenders(root)}
    if found != expected:
        print("self-test failed:\n  missed: %s\n  extra: %s" % (sorted(expected - found), sorted(found - expected)))
        return 1
    print("self-test passed")
    return 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT
    found = list(offenders(root))
    for rel, number, name, line in found:
        print(f"{rel}:{number}: {name} outside common/ui/dateedit (hold the box as kva::DateEdit, "
              f"kva::TimeEdit or kva::DateTimeEdit and read it with value()): {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
