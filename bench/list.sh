#!/usr/bin/env bash
# `quorvale-dos-repair --list` against the least a listing must do, at 1, 100,
# 1,000 and 10,000 installations in ~/Games (each laid out as Wine lays one
# out, 32-bit, its start-up file the same as its repair copy, so that every one is
# compared byte for byte): the instructions of the program and its search
# helper together (callgrind, which the load does not move), against a C
# floor (bench/list/floor.c: ~/Games listed in name order, fstatat of
# drive_c/windows, the repair copy and the start-up file, bytes compared when
# the sizes agree, the same lines printed; the two outputs are checked byte
# for byte). Per installation: the difference from the 1-installation run,
# divided by the installations added, so that the fixed cost (the dynamic
# loader, the other places looked at and found empty) stays out of it.
# Beside it, the fixed cost at 1 installation, and of it what runs before
# main (the dynamic loader: mapping, relocating, the libraries' constructors)
# in the program and in the helper, with the libraries each maps.
# Usage: bench/list.sh [RUNS]   (default 3; instructions are medians)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-3}

# shellcheck source=bench/lib.sh
source bench/lib.sh
bench_build quorvale-dos-repair search-helper list-floor pidfd-for-valgrind
helper="$bin/libexec/quorvale-dos-repair/search"
floor="$bin/bench/list-floor"

work=$(mktemp -d "$root/build/bench/list.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset WINEPREFIX XDG_DATA_HOME XDG_CONFIG_HOME WINE_PREFIXES

# Under callgrind on a loaded machine the search helper takes longer than the
# program's bound on silence (kSilenceBound) to reach its first look, and the
# program gives the search up. So each side is counted on its own: the
# program under callgrind with its helper running natively, then the helper
# under callgrind on the very job the program gave it, recorded by a wrapper
# in its place (a copy of the program laid out as installed, as it finds its
# helpers beside /proc/self/exe).
inst="$work/installed"
mkdir -p "$inst/bin" "$inst/libexec/quorvale-dos-repair"
cp "$tool" "$inst/bin/"
cp "$helper" "$inst/libexec/quorvale-dos-repair/search.real"
cat >"$inst/libexec/quorvale-dos-repair/search" <<'SH'
#!/bin/bash
# The job copied to $LIST_JOB on its way in; the helper then runs as this process.
exec 0< <(tee "$LIST_JOB")
exec "$(dirname "$0")/search.real" "$@"
SH
chmod +x "$inst/libexec/quorvale-dos-repair/search"
export LIST_JOB="$work/job"

# counted DIR COMMAND...: runs COMMAND under callgrind, one file in DIR, the counts before main
# apart (the first dump).
counted() {
    local dir=$1
    shift
    rm -rf "$dir"
    mkdir -p "$dir"
    LD_PRELOAD="$bin/bench/pidfd-for-valgrind.so" valgrind --tool=callgrind --vgdb=no --dump-before=main \
        --callgrind-out-file="$dir/%p" "$@" >"$dir.out" 2>"$dir.log" ||
        { echo "failed under callgrind: $(grep -v '^==' "$dir.log" | tail -n1)" >&2; exit 1; }
}
# helper_counted DIR: the search helper under callgrind on the job recorded in $LIST_JOB.
helper_counted() {
    local shared="$work/shared-block"
    rm -f "$shared"
    truncate -s 1M "$shared"
    counted "$1" "$inst/libexec/quorvale-dos-repair/search.real" --parent=$$ <"$LIST_JOB" 3<>"$shared"
}
# total DIR: the instructions of the run; before_main DIR: those before main.
total() { cat "$1"/* | awk '/^totals:/ {n += $2} END {print n + 0}'; }
before_main() { awk '/^totals:/ {print $2; exit}' "$1"/*.1; }

values() { tr ' ' '\n' | sed '/^$/d'; }
median() { values | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
row() { local IFS='|'; printf '|%s|\n' "$*" | sed 's/|/ | /g; s/^ //; s/ $//'; }

declare -A tool_counts floor_counts loader
for count in 1 100 1000 10000; do
    home="$work/home-$count"
    "$root/bench/lay.py" "$home" "$count" --arch win32 --startup same
    HOME=$home "$inst/bin/quorvale-dos-repair" --list >"$work/tool.txt"
    [ -s "$LIST_JOB" ] || { echo "the search helper was given no job" >&2; exit 1; }
    HOME=$home "$floor" "$home" >"$work/floor.txt"
    cmp -s "$work/tool.txt" "$work/floor.txt" || {
        echo "the floor's listing differs from the tool's at $count" >&2
        diff "$work/tool.txt" "$work/floor.txt" | head -n5 >&2
        exit 1
    }
    for _ in $(seq "$runs"); do
        HOME=$home counted "$work/cg-program" "$inst/bin/quorvale-dos-repair" --list
        cmp -s "$work/cg-program.out" "$work/tool.txt" || { echo "another listing under callgrind" >&2; exit 1; }
        helper_counted "$work/cg-helper"
        tool_counts[$count]+="$(($(total "$work/cg-program") + $(total "$work/cg-helper"))) "
        if [ "$count" = 1 ]; then
            loader[program]+="$(before_main "$work/cg-program") "
            loader[helper]+="$(before_main "$work/cg-helper") "
        fi
        counted "$work/cg-floor" "$floor" "$home"
        floor_counts[$count]+="$(total "$work/cg-floor") "
    done
    rm -rf "$home"
done

echo
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%d);" \
    "instructions (callgrind): medians of $runs; per installation: over the 1-installation run."
echo
row "installations" "tool: program + search helper (M instr.)" "floor (M instr.)" \
    "tool per installation (k instr.)" "floor per installation (k instr.)" "ratio" "aim"
row "---:" "---:" "---:" "---:" "---:" "---:" "---:"
tool_one=$(median <<<"${tool_counts[1]}") floor_one=$(median <<<"${floor_counts[1]}")
for count in 1 100 1000 10000; do
    t=$(median <<<"${tool_counts[$count]}") f=$(median <<<"${floor_counts[$count]}")
    if [ "$count" = 1 ]; then
        row "$count" "$(awk -v n="$t" 'BEGIN {printf "%.2f", n / 1e6}')" \
            "$(awk -v n="$f" 'BEGIN {printf "%.2f", n / 1e6}')" "" "" "" ""
        continue
    fi
    aim=""
    [ "$count" -lt 1000 ] || aim="≤ 2"
    awk -v t="$t" -v f="$f" -v t1="$tool_one" -v f1="$floor_one" -v n="$count" -v aim="$aim" 'BEGIN {
        tp = (t - t1) / (n - 1) / 1e3; fp = (f - f1) / (n - 1) / 1e3
        printf "| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n", n, t / 1e6, f / 1e6, tp, fp, tp / fp, aim }'
done
echo
echo "The fixed cost at 1 installation: the tool $(awk -v n="$tool_one" 'BEGIN {printf "%.2f", n / 1e6}') M" \
    "instructions, of which before main (the dynamic loader and the libraries' constructors):" \
    "the program $(median <<<"${loader[program]}" | awk '{printf "%.2f", $1 / 1e6}') M," \
    "the search helper $(median <<<"${loader[helper]}" | awk '{printf "%.2f", $1 / 1e6}') M;" \
    "the floor $(awk -v n="$floor_one" 'BEGIN {printf "%.2f", n / 1e6}') M in all."
echo
echo "Libraries mapped (ldd): the program $(ldd "$tool" | grep -c '=>'), the search helper" \
    "$(ldd "$helper" | grep -c '=>'); relocations (readelf -r): the program" \
    "$(readelf -rW "$tool" | grep -c '^[0-9a-f]'), the search helper $(readelf -rW "$helper" | grep -c '^[0-9a-f]')."
