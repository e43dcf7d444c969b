#!/usr/bin/env python3
"""Fails when an include in src/ runs upward in the library layers.

The libraries form a DAG, lowest first (LAYERS below, the same order the
top-level CMakeLists.txt builds them in). A file may include headers of its
own library and of any library below it, never above. Usage:
check_layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

# Lowest first. A library is a folder of src/; data/isam is its own library.
LAYERS = [
    "platform", "records", "data/isam", "support", "data", "nodelist",
    "comm", "output", "logs", "input", "sysop", "visit", "modem", "door",
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def library_of(path):
    """The library a path under src/ belongs to (longest matching folder)."""
    best = None
    for lib in LAYERS:
        if path == lib or path.startswith(lib + "/"):
            if best is None or len(lib) > len(best):
                best = lib
    return best


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    src = os.path.join(root, "src")
    rank = {lib: i for i, lib in enumerate(LAYERS)}
    problems = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src)
            own = library_of(rel)
            if own is None:
                problems.append(f"{rel}: not in any library of the layer list")
                continue
            with open(full, encoding="latin-1") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                target = library_of(inc)
                if target is None:
                    if not os.path.exists(os.path.join(dirpath, inc)):
                        problems.append(f"{rel}: includes \"{inc}\", which no library holds")
                    continue
                if rank[target] > rank[own]:
                    problems.append(f"{rel} ({own}) includes {inc} ({target}): upward")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
