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
import sys

from namecheck import main, offenders, self_test

SKIPPED = ("build", ".git", "tests")
# Header names count too, in any letter case (<QDateEdit>, <qdatetimeedit.h>).
NAMES = ("QDateEdit", "QTimeEdit", "QDateTimeEdit")
# The boxes themselves.
ALLOWED = {"common/ui/dateedit.h", "common/ui/dateedit.cpp"}


def find(root):
    return offenders(root, NAMES, lambda rel: set(NAMES) if rel in ALLOWED else set(), SKIPPED)


def run_self_test() -> int:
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
        ("gatemind/a.cpp", 3, "QDateTimeEdit"),
    }
    return self_test(find, planted, expected)


def explain(name):
    return "outside common/ui/dateedit (hold the box as kva::DateEdit, kva::TimeEdit or kva::DateTimeEdit and read it with value())"


if __name__ == "__main__":
    sys.exit(main(find, run_self_test, explain))
