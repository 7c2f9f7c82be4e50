#!/usr/bin/env bash
# The restore transaction against a small C program with the same guarantees
# (O_TMPFILE, copy_file_range, fchmod, one fsync, link and rename, one folder
# fsync), both timed around the restore itself (program start-up excluded),
# for a 1 KiB and a 200 MiB repair copy, alternating runs; prints medians as
# ratios, and the system calls each makes per restore (strace).
# Usage: bench/restore.sh [RUNS-1KiB] [RUNS-200MiB]   (default 31 and 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
small_runs=${1:-31}
large_runs=${2:-5}

scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target restore-driver restore-baseline >/dev/null
build=build/bench/bench

work=$(mktemp -d "$root/build/bench/restore.XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix"
system="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
mkdir -p "$system" "$(dirname "$repair")"
# A 32-bit installation as Wine lays it out: its registry says which it is.
printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n' \
    >"$WINEPREFIX/system.reg"

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# A writable start-up file before each restore (a restore leaves it read-only).
reset_target() {
    rm -f "$system/autoexec.nt"
    printf '@echo old\r\n' >"$system/autoexec.nt"
    sync -f "$system"
}

run_tool() { reset_target; "$build/restore-driver"; }
run_baseline() { reset_target; "$build/restore-baseline" "$repair" "$system" autoexec.nt; }

# System calls between the two close(-1) markers.
syscalls() {
    reset_target
    strace -qq -o "$work/trace" "$@" >/dev/null
    awk '/^close\(-1\)/ {n++; next} n == 1 {c++} END {print c + 0}' "$work/trace"
}

# measure LABEL SIZE RUNS
measure() {
    local label=$1 size=$2 runs=$3 i
    head -c "$size" /dev/urandom >"$repair"
    sync -f "$repair"
    : >"$work/tool"
    : >"$work/base"
    for ((i = 0; i < runs; i++)); do
        run_tool >>"$work/tool"
        run_baseline >>"$work/base"
    done
    local tool base calls_tool calls_base
    tool=$(median <"$work/tool")
    base=$(median <"$work/base")
    calls_tool=$(syscalls "$build/restore-driver")
    calls_base=$(syscalls "$build/restore-baseline" "$repair" "$system" autoexec.nt)
    awk -v l="$label" -v t="$tool" -v b="$base" -v ct="$calls_tool" -v cb="$calls_base" \
        'BEGIN {printf "| %s | %.3f | %.3f | %.2f | %d | %d |\n", l, t / 1e6, b / 1e6, t / b, ct, cb}'
}

echo "| repair copy | tool (ms) | baseline (ms) | ratio | tool syscalls | baseline syscalls |"
echo "|---|---|---|---|---|---|"
measure "1 KiB, median of $small_runs" 1024 "$small_runs"
measure "200 MiB, median of $large_runs" $((200 * 1024 * 1024)) "$large_runs"
