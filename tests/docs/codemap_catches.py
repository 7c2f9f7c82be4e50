#!/usr/bin/env python3
"""The code-map check catches what it is for: each case adds one untrue line
to a file of the tree as it is, and the check must name it; the tree as it is
passes."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import codemap  # noqa: E402

# Each case: the file a line is added to, the line, what the check must say.
CASES = [
    ("winfile/detail/SysCalls.h", "// faults named as helpers/restore/Faults.h says",
     "names helpers/restore/Faults.h, which is not in the tree"),
    ("winfile/Directories.cpp", "// resolved later (detail/PathResolver.h)",
     "names detail/PathResolver.h, which is not in the tree"),
    ("tests/e2e/lib.sh", "# see tests/support/Gone.h", "names tests/support/Gone.h"),
    ("README.md", "The layer's internals (`winfile/Gone.h`).", "names winfile/Gone.h"),
    ("docs/ARCHITECTURE.md", "| the states (`StartupFileWord`, `search/Installations.h`) | | |",
     "puts StartupFileWord in search/Installations.h, which does not declare it"),
    ("docs/ARCHITECTURE.md", "a place (`kPlaces`, `kParseBound` in `search-protocol/Places.h`)",
     "puts kParseBound in search-protocol/Places.h"),
    ("ipc/Spawn.cpp", "// swapped by ScopedSysCall (winfile/UniqueFd.h)",
     "puts ScopedSysCall in winfile/UniqueFd.h"),
    ("docs/ARCHITECTURE.md", "| `gone/` | a room that is not there | |",
     "docs/ARCHITECTURE.md names gone/, which is not in the tree"),
]

tree = codemap.tracked_files(Path(sys.argv[1]))
if tree is None:
    print("not a repository of its own: no tree to add lines to")
    sys.exit(codemap.NOT_A_REPOSITORY)
failures = [f"the tree as it is: {problem}"
            for problem in codemap.architecture_problems(tree) + codemap.problems(tree)]
for path, line, expected in CASES:
    changed = dict(tree)
    changed[path] = tree[path] + "\n" + line + "\n"
    said = codemap.architecture_problems(changed) + codemap.problems(changed)
    if not any(expected in problem for problem in said):
        failures.append(f"{path} + '{line}': expected '{expected}', got {said}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
