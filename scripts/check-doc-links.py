#!/usr/bin/env python3
"""Fails when a relative link or picture in the project's Markdown files
(README.md, docs/ and every other .md of the checkout) leads nowhere: a
file or folder that does not exist, or a #section that no heading of the
target file makes.

Web and mail addresses are not followed. Links inside code (fenced blocks
and `inline` spans) are text, not links. A section is named as GitHub names
a heading's anchor: lower case, punctuation dropped, blanks made hyphens,
a repeated heading numbered -1, -2, ...

Run with --self-test to check the check on a planted tree.
"""
import os
import pathlib
import re
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SKIPPED = (".git",)

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def markdown_files(root: pathlib.Path):
    """Every .md under root but in .git and the build folders, in order."""
    found = []
    for folder, subfolders, files in os.walk(root):
        if pathlib.Path(folder) == root:
            subfolders[:] = [d for d in subfolders if d not in SKIPPED and not d.startswith("build")]
        found += [pathlib.Path(folder) / f for f in files if f.endswith(".md")]
    return sorted(found)


def prose_lines(text: str):
    """(line number, line) outside fenced code, code spans blanked."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        m = FENCE.match(line)
        if m:
            if fence is None:
                fence = m.group(1)
            elif m.group(1) == fence:
                fence = None
            continue
        if fence is None:
            yield number, CODE_SPAN.sub(lambda s: " " * len(s.group(0)), line)


def slug(heading: str) -> str:
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text
    text = text.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path: pathlib.Path):
    seen = {}
    names = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        m = HEADING.match(line)
        if not m:
            continue
        base = slug(m.group(2))
        n = seen.get(base, 0)
        seen[base] = n + 1
        names.add(base if n == 0 else f"{base}-{n}")
    return names


def offenders(root: pathlib.Path):
    """(file, line number, target, why) for each link that leads nowhere."""
    cache = {}
    for path in markdown_files(root):
        rel = path.relative_to(root).as_posix()
        for number, line in prose_lines(path.read_text(encoding="utf-8")):
            for m in LINK.finditer(line):
                target = m.group(1)
                if EXTERNAL.match(target):
                    continue
                file_part, _, section = target.partition("#")
                dest = (path.parent / file_part).resolve() if file_part else path
                if file_part and not dest.exists():
                    yield rel, number, target, "no such file"
                    continue
                if not section:
                    continue
                if dest.is_dir() or dest.suffix.lower() != ".md":
                    yield rel, number, target, "a section of a file that has none"
                    continue
                if dest not in cache:
                    cache[dest] = anchors(dest)
                if section.lower() not in cache[dest]:
                    yield rel, number, target, "no such section"


def self_test() -> int:
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "docs").mkdir()
        (root / "docs" / "shot.png").write_bytes(b"")
        (root / "README.md").write_text(
            "# Title\n\n## A section: with (punctuation)\n\n## Twice\n\n## Twice\n\n"
            "[ok](docs/page.md) [ok](docs/page.md#the-page) [ok](#twice-1)\n"
            "[ok](#a-section-with-punctuation) ![ok](docs/shot.png) [ok](docs/)\n"
            "[web](https://example.org/x) [mail](mailto:a@example.org)\n"
            "`[code](missing-in-a-span.md)`\n"
            "```\n[code](missing-in-a-block.md)\n```\n"
            "[bad](docs/missing.md)\n"
            "[bad](#twice-2)\n", encoding="utf-8")
        (root / "docs" / "page.md").write_text(
            "# The page\n\n![bad](docs/shot.png) ![ok](shot.png)\n"
            "[ok](../README.md#title) [bad](../README.md#nowhere)\n"
            "[bad](shot.png#part)\n", encoding="utf-8")
        (root / "build-x").mkdir()
        (root / "build-x" / "skipped.md").write_text("[bad](nowhere.md)\n", encoding="utf-8")
        found = sorted((f, n, t) for f, n, t, _ in offenders(root))
        wanted = sorted([
            ("README.md", 16, "docs/missing.md"),
            ("README.md", 17, "#twice-2"),
            ("docs/page.md", 3, "docs/shot.png"),
            ("docs/page.md", 4, "../README.md#nowhere"),
            ("docs/page.md", 5, "shot.png#part"),
        ])
        if found != wanted:
            print(f"self-test: found {found}\n      wanted {wanted}")
            return 1
    print("self-test passed")
    return 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT
    bad = list(offenders(root))
    for rel, number, target, why in bad:
        print(f"{rel}:{number}: {target}: {why}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
