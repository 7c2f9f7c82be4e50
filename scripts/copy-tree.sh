#!/usr/bin/env bash
# Copies the files the repository tracks (and new ones not ignored), as they
# are in the working tree, to DEST: no build folders, no editor leftovers.
# Usage: scripts/copy-tree.sh DEST
set -euo pipefail
dest=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [ -e "$file" ] && printf '%s\0' "$file"
        done |
        tar --null --files-from=- -cf - | tar -xf - -C "$dest"
else
    tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$dest"
fi
