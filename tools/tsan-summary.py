#!/usr/bin/env python3
"""Lists the ThreadSanitizer reports of a tools/tsan.sh run, each race once.

Usage: tools/tsan-summary.py <reports folder>

The folder holds the files the sanitizer wrote (race.<program>.<pid>). Two
reports are the same race when their kind and the top frames of our code in
their first two stacks are the same. Each race is printed with those frames,
how often it came, the test cases that showed it (from the GoogleTest body
on its stacks, else the program) and one file that holds it whole; the list
is also written to summary.md in the folder. Exits 1 when there was any.
"""

import os
import re
import sys

FRAME = re.compile(r"^\s+#(\d+) (.*?) (\S+?)(?::(\d+))?(?::\d+)? \((\S+)\+0x[0-9a-f]+\)")
STACK_HEAD = re.compile(r"^  (\S.*?)(?: at 0x[0-9a-f]+)?(?: by (?:main thread|thread T\d+)[^:]*)?:$")
TEST_BODY = re.compile(r"(\w+?)_(\w+)_Test::TestBody")
# Where the symbols name the body alone: its file.
TEST_FILE = re.compile(r"TestBody (?:\.\./)*(tests/\S+?\.cpp):\d+")
KIND = re.compile(r"WARNING: ThreadSanitizer: (.*?)(?: \(pid=\d+\))?\s*$")


def ours(path):
    """Whether a frame's file is of our tree (not a system or Qt header)."""
    return not (path.startswith("/usr/") or path.startswith("<") or "libsanitizer" in path)


def short(path):
    while path.startswith("../"):
        path = path[3:]
    root = os.getcwd() + "/"
    return path[len(root):] if path.startswith(root) else path


def reports_of(text):
    """The reports in one log: lists of lines between the ===== rulers."""
    reports, current = [], None
    for line in text.splitlines():
        if line.startswith("=================="):
            if current:
                reports.append(current)
            current = []
        elif current is not None:
            current.append(line)
    if current:
        reports.append(current)
    return [r for r in reports if any(KIND.search(line) for line in r)]


def key_of(report):
    """Kind and the first frame of ours in each of the first two stacks."""
    kind = next(KIND.search(line).group(1) for line in report if KIND.search(line))
    stacks, frames, in_stack = [], None, False
    for line in report:
        m = FRAME.match(line)
        if m:
            if frames is not None and in_stack:
                frames.append((m.group(2), short(m.group(3)), m.group(4) or "?"))
            continue
        if line.startswith("  ") and line.rstrip().endswith(":") and not line.startswith("    "):
            if frames:
                stacks.append(frames)
            # Only the accesses' and locks' stacks, not where a thread or a
            # block was made.
            in_stack = not re.match(r"^  (Thread|Location|Mutex \S+ created)", line)
            frames = []
    if frames:
        stacks.append(frames)
    tops = []
    for frames in stacks[:2]:
        mine = [f for f in frames if ours(f[1])]
        f = mine[0] if mine else (frames[0] if frames else ("?", "?", "?"))
        tops.append("%s (%s:%s)" % f)
    return kind, tuple(tops)


def main():
    folder = sys.argv[1]
    races = {}
    for name in sorted(os.listdir(folder)):
        if not name.startswith("race."):
            continue
        path = os.path.join(folder, name)
        with open(path, errors="replace") as f:
            text = f.read()
        program = name.split(".")[1] if name.count(".") >= 2 else "?"
        for report in reports_of(text):
            key = key_of(report)
            entry = races.setdefault(key, {"count": 0, "tests": set(), "file": path})
            entry["count"] += 1
            whole = "\n".join(report)
            tests = {"%s.%s" % m.groups() for m in TEST_BODY.finditer(whole)}
            tests = tests or {m.group(1) for m in TEST_FILE.finditer(whole)}
            entry["tests"].update(tests or {program})
    lines = []
    for (kind, tops), e in sorted(races.items(), key=lambda kv: -kv[1]["count"]):
        lines.append("- %s, %d report(s): %s" % (kind, e["count"], " / ".join(tops)))
        lines.append("  shown by %s; e.g. %s" % (", ".join(sorted(e["tests"])), e["file"]))
    with open(os.path.join(folder, "summary.md"), "w") as f:
        f.write("\n".join(lines) + ("\n" if lines else ""))
    if races:
        print("ThreadSanitizer: %d distinct report(s)" % len(races))
        print("\n".join(lines))
        return 1
    print("ThreadSanitizer: no report")
    return 0


if __name__ == "__main__":
    sys.exit(main())
