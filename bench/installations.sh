#!/usr/bin/env bash
# The search for installations at 10, 1,000 and 10,000 folders in ~/Games:
# CPU time of one search (user and system, median of RUNS after a warm-up)
# and per folder. Each folder is a prefix skeleton as Wine lays one out
# (drive_c/windows with system32, a registry file), either holding the repair
# copy (the usual spelling, found with one look) or not (the names are then
# walked regardless of case). Beside them, the floor: a bare listing of
# ~/Games and one fstatat of each folder's repair copy, the least any search
# must do (its CPU time is nearly all the kernel's path walk).
# Usage: bench/installations.sh [RUNS]   (default 11)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-11}

# shellcheck source=bench/lib.sh
source bench/lib.sh
bench_build installations-driver
driver=build/bench/bench/installations-driver

work=$(mktemp -d "$root/build/bench/installations.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "| folders in ~/Games | with the repair copy: CPU ms | µs per folder | floor: µs per folder | without: CPU ms | µs per folder |"
echo "|---:|---:|---:|---:|---:|---:|"
for count in 10 1000 10000; do
    row="| $count"
    for repair in yes no; do
        home="$work/home-$count-$repair"
        flags=(--arch win64)
        [ "$repair" = yes ] || flags+=(--no-repair-copy)
        "$root/bench/lay.py" "$home" "$count" "${flags[@]}"
        read -r seconds found < <("$driver" "$home" "$runs")
        [ "$repair" = no ] || [ "$found" = "$count" ] || {
            echo "found $found of $count installations" >&2
            exit 1
        }
        row+=$(awk -v s="$seconds" -v n="$count" 'BEGIN {printf " | %.2f | %.2f", s * 1e3, s * 1e6 / n}')
        if [ "$repair" = yes ]; then
            read -r seconds found < <("$driver" --floor "$home" "$runs")
            row+=$(awk -v s="$seconds" -v n="$count" 'BEGIN {printf " | %.2f", s * 1e6 / n}')
        fi
    done
    echo "$row |"
done
