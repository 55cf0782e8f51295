#!/usr/bin/env python3
"""Fails when a source file other than the one file dialog names a Qt class
that lists folders or tells a file's type or icon, or a Qt dialog that builds
one of them inside.

Every program's file dialogs go through platform/ui/filedialog.cpp, whose
dialog reads no file's content and lists no database file. Anything else
that lists a folder (a file dialog, a file-system model, a path completer
over one) or asks an icon provider about a file opens the files it lists to
guess their type, the site database's among them, and closing them again
drops the process's locks on the database. Qt's print dialog builds a file
dialog and a completer over a file-system model for its output file, and
Qt's print preview opens the print dialog (and, for a PDF printer, a file
dialog): the reports print through their own dialog (common/report/
printsetup) and go to a file through the one file dialog.

Run with --self-test to check the check on planted lines.
"""
import pathlib
import re
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SKIPPED = ("build", ".git")
SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".cxx", ".mm"}

# What each name builds. Header names count too, in any letter case
# (<QFileDialog>, <qfiledialog.h>).
NAMES = {
    "QFileDialog": "a file dialog",
    "QPlatformFileDialogHelper": "a native file dialog",
    "QFileSystemModel": "a file-system model",
    "QDirModel": "a file-system model",
    "QFSCompleter": "a path completer over a file-system model",
    "QFileIconProvider": "an icon provider",
    "QAbstractFileIconProvider": "an icon provider",
    "QPrintDialog": "Qt's print dialog (a file dialog and a file-system model inside)",
    "QAbstractPrintDialog": "Qt's print dialog (a file dialog and a file-system model inside)",
    "QPrintPreviewDialog": "Qt's print preview (it opens Qt's print dialog and a file dialog)",
}
PATTERN = re.compile(r"\b(" + "|".join(sorted(NAMES, key=len, reverse=True)) + r")\b", re.IGNORECASE)

# Files that may name some of them, and why.
ALLOWED = {
    # The one file dialog.
    "platform/ui/filedialog.cpp": {"QFileDialog", "QFileSystemModel", "QFileIconProvider"},
    # The disc menu designer's folder browser: Launchdeck never opens the
    # site database, so it holds no lock of it to lose.
    "launchdeck/designer/inspector.h": {"QFileSystemModel"},
    "launchdeck/designer/inspector.cpp": {"QFileSystemModel"},
    # Tests reading the one dialog's model and the designer's browser, and
    # the one that makes sure the print dialog has none.
    "tests/support/filedialogs.h": {"QFileSystemModel"},
    "tests/launchdeck/designerforms_test.cpp": {"QFileSystemModel"},
    "tests/common/report_test.cpp": {"QFileSystemModel"},
}


def canonical(name: str) -> str:
    return next(n for n in NAMES if n.lower() == name.lower())


def offenders(root: pathlib.Path):
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root).as_posix()
        top = rel.split("/")[0]
        if top in SKIPPED or top.startswith("build"):
            continue
        if path.suffix not in SUFFIXES or not path.is_file():
            continue
        allowed = ALLOWED.get(rel, set())
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            names = {canonical(m) for m in PATTERN.findall(line)} - allowed
            for name in sorted(names):
                yield rel, number, name, line.strip()


def self_test() -> int:
    planted = {
        "gatemind/a.cpp": "#include <QPrintDialog>\n"
                          "auto* m = new QFileSystemModel(this);\n"
                          "#include <qfiledialog.h>\n"
                          "QAbstractFileIconProvider icons;\n"
                          "QPrintPreviewDialog preview(&printer);\n"
                          "setOption(QAbstractPrintDialog::PrintToFile, false);\n"
                          "#include <QPrinter>\n"
                          "#include <QPageSetupDialog>\n",
        "platform/ui/filedialog.cpp": "class FileDialog : public QFileDialog {\nQPrintDialog d;\n",
        "launchdeck/designer/inspector.cpp": "new QFileSystemModel(this);\nQFileDialog::getOpenFileName();\n",
        "build-x/gen.cpp": "QFileDialog d;\n",
        "docs/notes.md": "QFileDialog\n",
    }
    expected = {
        ("gatemind/a.cpp", 1, "QPrintDialog"),
        ("gatemind/a.cpp", 2, "QFileSystemModel"),
        ("gatemind/a.cpp", 3, "QFileDialog"),
        ("gatemind/a.cpp", 4, "QAbstractFileIconProvider"),
        ("gatemind/a.cpp", 5, "QPrintPreviewDialog"),
        ("gatemind/a.cpp", 6, "QAbstractPrintDialog"),
        ("platform/ui/filedialog.cpp", 2, "QPrintDialog"),
        ("launchdeck/designer/inspector.cpp", 2, "QFileDialog"),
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
        print(f"{rel}:{number}: {name}, {NAMES[name]}, outside platform/ui/filedialog.cpp "
              f"(choose files with kva::ui::chooseFile): {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
