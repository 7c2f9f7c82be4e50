#!/usr/bin/env python3
"""The code map (docs/ARCHITECTURE.md) matches the tree: every path it names
exists, and every folder at the top of the tree is a room of its table."""
import re
import subprocess
import sys
from pathlib import Path

root = Path(sys.argv[1])
text = (root / "docs" / "ARCHITECTURE.md").read_text()

# Paths in backticks: a name with a slash, or a room's folder. Install paths
# (under libexec) are where the package puts things, not the tree.
named = {token for token in re.findall(r"`([^`\s]+)`", text)
         if "/" in token and "libexec" not in token and not token.startswith("../")}
missing = sorted(path for path in named if not (root / path).exists())

tracked = subprocess.run(["git", "-C", str(root), "ls-files"], capture_output=True, text=True,
                         check=True).stdout.split()
folders = {path.split("/")[0] for path in tracked if "/" in path and not path.startswith(".")}
rooms = set(re.findall(r"^\| `([^`/]+)/", text, re.MULTILINE))
unmapped = sorted(folders - rooms)

for path in missing:
    print(f"docs/ARCHITECTURE.md names {path}, which is not in the tree")
for folder in unmapped:
    print(f"the folder {folder}/ is no room of docs/ARCHITECTURE.md's table")
sys.exit(1 if missing or unmapped else 0)
