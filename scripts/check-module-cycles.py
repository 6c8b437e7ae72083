#!/usr/bin/env python3
"""Checks that the native modules include each other without a cycle.

A module is a folder directly under src/ (app, lib, host, c3, gate, platform,
util, ...). A file of module A that includes "B/..." makes A depend on B. The
dependencies must form no cycle, so that every module can be read, built and
tested with only the ones below it. Prints each cycle with one include that
closes it and exits 1 when there is one.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.M)


def dependencies():
    modules = {p.name for p in SRC.iterdir() if p.is_dir()}
    edges = {m: {} for m in modules}  # module -> {dependency: "file:line"}
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc", ".c", ".ipp", ".inl"}:
            continue
        module = path.relative_to(SRC).parts[0]
        if module not in modules:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if target in modules and target != module:
                line = text.count("\n", 0, match.start()) + 1
                edges[module].setdefault(target, f"{path.relative_to(ROOT)}:{line}")
    return edges


def cycles(edges):
    """Each elementary cycle once, found from its smallest module."""
    found = []
    for start in sorted(edges):
        stack = [(start, [start])]
        while stack:
            node, path = stack.pop()
            for nxt in sorted(edges[node]):
                if nxt == start:
                    found.append(path + [start])
                elif nxt > start and nxt not in path:
                    stack.append((nxt, path + [nxt]))
    return found


def main():
    edges = dependencies()
    found = cycles(edges)
    if not found:
        print(f"check-module-cycles: ok ({len(edges)} modules)")
        return 0
    print("check-module-cycles: modules that include each other in a circle:")
    for cycle in found:
        print("  " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            print(f"    {a} -> {b}: {edges[a][b]}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
