#!/usr/bin/env bash
# The line coverage a build's tests reached, folder by folder (gcovr over the
# counts the tests left in BUILD-DIR: build/debug unless given; the test
# command gives build/asan), and a check that the helpers' own code is
# counted: they run in processes of their own.
# Usage: scripts/coverage.sh [BUILD-DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/debug}
cd "$root"

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
gcovr --root . --object-directory "$build" --exclude 'build/' --exclude 'tests/' \
    --exclude 'bench/' --json-summary "$summary"
python3 - "$summary" <<'PY'
import json, sys
files = json.load(open(sys.argv[1]))["files"]
rooms = {}
for f in files:
    room = f["filename"].split("/")[0]
    covered, total = rooms.get(room, (0, 0))
    rooms[room] = (covered + f["line_covered"], total + f["line_total"])
print(f"{'room':<18} {'lines':>7} {'covered':>8}")
for room, (covered, total) in sorted(rooms.items()):
    print(f"{room:<18} {total:>7} {100 * covered / max(total, 1):>7.1f}%")
counted = {f["filename"]: f["line_covered"] for f in files}
for helper in ("helpers/restore/main.cpp", "helpers/search/main.cpp"):
    if counted.get(helper, 0) == 0:
        sys.exit(f"coverage: no line of {helper} was counted; a helper's counts are lost")
PY
