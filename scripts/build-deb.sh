#!/usr/bin/env bash
# Builds the Debian source package and the binary package with
# dpkg-buildpackage, which also builds and runs the unit tests unless
# DEB_BUILD_OPTIONS has nocheck. dpkg-buildpackage writes its results beside
# the source tree, so it builds a copy of the tree in build/deb/src and the
# results land in build/deb/, inside the repository. Prints the path of the
# .deb last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh package

out=build/deb
rm -rf "$out"
mkdir -p "$out/src"
scripts/copy-tree.sh "$out/src"

(cd "$out/src" && dpkg-buildpackage -us -uc -Jauto) >"$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log" >&2
    echo "FAIL: dpkg-buildpackage failed in $root/$out/src (log: $root/$out/build.log)" >&2
    exit 1
}
ls "$root/$out"/quorvale-dos-repair_*.deb
