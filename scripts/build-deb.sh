#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage. dpkg-buildpackage writes
# its results beside the source tree, so it builds a copy of the tree in
# build/deb/src and the results land in build/deb/, inside the repository.
# Prints the path of the .deb last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh package

out=build/deb
rm -rf "$out"
mkdir -p "$out/src"
# The files the repository tracks (and new ones not ignored), as they are in
# the working tree; no build folders, no editor leftovers.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [ -e "$file" ] && printf '%s\0' "$file"
        done |
        tar --null --files-from=- -cf - | tar -xf - -C "$out/src"
else
    tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$out/src"
fi

(cd "$out/src" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log" >&2
    echo "FAIL: dpkg-buildpackage failed in $root/$out/src (log: $root/$out/build.log)" >&2
    exit 1
}
ls "$root/$out"/quorvale-dos-repair_*.deb
