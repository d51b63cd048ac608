#!/usr/bin/env python3
"""Fails on an #include edge between folders that the layer order does not allow.

Layers, lowest first: core < genome < evolution < monitor < app < (mpi, qt, python) < demos.
A folder may include its own headers and those of the folders listed for it below; nothing else.
Each demo program (demos/<name>) may include its own folder and every layer of the library, but
not another demo.

Usage: check_includes.py [ROOT]     (ROOT defaults to the repository holding this script)
       check_includes.py --self-test
"""
import os
import re
import sys
import tempfile

# The allowed edges, one place: folder -> folders it may include (besides itself).
ALLOWED = {
    "core": [],
    "genome": ["core"],
    "evolution": ["core", "genome"],
    "monitor": ["core", "genome", "evolution"],
    "app": ["core", "genome", "evolution", "monitor"],
    "mpi": ["core", "genome", "evolution", "monitor", "app"],
    "qt": ["core", "genome", "evolution", "monitor", "app"],
    "python": ["core", "genome", "evolution", "monitor", "app"],
    "demos": ["core", "genome", "evolution", "monitor", "app", "mpi", "qt"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<cladogen/([^>]+)>)')


def source_files(root):
    for top in ("src", "demos", "python"):
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def layer_of(root, path):
    """The layer a file belongs to and, for a demo, its own folder name."""
    parts = os.path.relpath(path, root).split(os.sep)
    if parts[0] == "src":
        return parts[1], parts[1]
    if parts[0] == "demos":
        return "demos", parts[1] if len(parts) > 2 else None
    return "python", "python"


def check(root):
    """Returns the offending edges as "file:line: includes "x" (layer -> target)" lines."""
    library = set(ALLOWED) - {"demos", "python"}
    demos = {d for d in os.listdir(os.path.join(root, "demos"))
             if os.path.isdir(os.path.join(root, "demos", d))} if os.path.isdir(os.path.join(root, "demos")) else set()
    problems = []
    for path in source_files(root):
        layer, own = layer_of(root, path)
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, text in enumerate(source, 1):
                match = INCLUDE.match(text)
                if not match:
                    continue
                included = match.group(1) or match.group(2)
                relative = os.path.relpath(path, root)
                if "/" not in included:
                    # A file next to this one (or one generated for it, such as a moc file).
                    continue
                target = included.split("/")[0]
                if target == own or target in ALLOWED.get(layer, []):
                    continue
                if target in library:
                    why = f"{layer} may not include {target}"
                elif target in demos:
                    why = f"{own or layer} may not include the demo {target}"
                else:
                    why = f"{target} is no folder of the layer order"
                problems.append(f'{relative}:{number}: includes "{included}" ({why})')
    return problems


def self_test():
    """The check finds an upward edge, a demo reaching into another and an unknown folder."""
    with tempfile.TemporaryDirectory() as root:
        files = {
            "src/core/good.h": '#include "core/other.h"\n#include <vector>\n',
            "src/genome/good.cpp": '#include "core/good.h"\n#include "good.h"\n',
            "src/evolution/bad.cpp": '\n#include "monitor/monitor.h"\n',
            "src/core/bad.h": '#  include <cladogen/genome/genotype.h>\n',
            "demos/xor/xor.cpp": '#include "xor/xor.h"\n#include "qt/program.h"\n#include "ant/trail.h"\n',
            "demos/ant/trail.h": '#include "widgets/thing.h"\n',
        }
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        found = check(root)
        expected = [
            'demos/ant/trail.h:1: includes "widgets/thing.h" (widgets is no folder of the layer order)',
            'demos/xor/xor.cpp:3: includes "ant/trail.h" (xor may not include the demo ant)',
            'src/core/bad.h:1: includes "genome/genotype.h" (core may not include genome)',
            'src/evolution/bad.cpp:2: includes "monitor/monitor.h" (evolution may not include monitor)',
        ]
        if sorted(found) != sorted(expected):
            print("check_includes self-test failed; found:", *found, sep="\n  ")
            return 1
    print("check_includes self-test: the four planted edges were found")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include edge(s) break the layer order; the allowed edges are in {__file__}")
        return 1
    print("every include edge keeps the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
