#!/usr/bin/env bash
# The restore transaction against the least a durable restore needs, a small C
# program with the same guarantees (bench/restore/durable-copy.c: O_TMPFILE,
# copy_file_range, fchmod, one fsync, link and rename, one folder fsync), both
# timed around the restore itself (program start-up excluded), alternating
# runs, for repair copies of 1 KiB, 64 KiB and 1 MiB, and 1 GiB on request.
# Beside the times: the instructions each ran for the restore (callgrind,
# which the load does not move) and the system calls it made (strace).
# Usage: bench/restore.sh [RUNS] [RUNS-1GiB]   (default 31 and 0: no 1 GiB row;
#        the 1 GiB row needs 2 GiB free in build/ and about 10 s a run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-31}
gib_runs=${2:-0}

# shellcheck source=bench/lib.sh
source bench/lib.sh
bench_build restore-driver restore-baseline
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

tool=("$build/restore-driver")
floor=("$build/restore-baseline" "$repair" "$system" autoexec.nt)
# The function each calls for the restore (its name with its parameters: a
# part the compiler split off is not the call).
tool_call='ReplaceFileWithCopyA(*)'
floor_call='durable_copy'

values() { tr ' ' '\n' | sed '/^$/d'; }
median() { values | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
# p95: the 95th percentile, nearest rank.
p95() { values | sort -g | awk '{v[NR]=$1} END {r=int(0.95*NR); if (r<0.95*NR) r++; print v[r]}'; }
ratios() { paste -d ' ' <(values <<<"$1") <(values <<<"$2") | awk '$2 > 0 {printf "%s ", $1 / $2}'; }

# A writable start-up file before each restore (a restore leaves it read-only).
reset_target() {
    rm -f "$system/autoexec.nt"
    printf '@echo old\r\n' >"$system/autoexec.nt"
    sync -f "$system"
}

# restore_ns COMMAND...: the nanoseconds the command's restore took.
restore_ns() {
    reset_target
    "$@"
}

# syscalls COMMAND...: the system calls between the two close(-1) markers.
syscalls() {
    reset_target
    strace -qq -o "$work/trace" "$@" >/dev/null
    awk '/^close\(-1\)/ {n++; next} n == 1 {c++} END {print c + 0}' "$work/trace"
}

# instructions FUNCTION COMMAND...: what the calls of FUNCTION ran (callgrind
# counting only inside it), with every symbol bound at start so that neither
# side pays the dynamic linker on its first calls.
instructions() {
    local function=$1
    shift
    reset_target
    rm -f "$work"/callgrind.*
    LD_BIND_NOW=1 valgrind --tool=callgrind --vgdb=no --callgrind-out-file="$work/callgrind.%p" \
        --collect-atstart=no --toggle-collect="$function" "$@" >/dev/null 2>"$work/valgrind.log" ||
        {
            cat "$work/valgrind.log" >&2
            return 1
        }
    awk '/^totals:/ {print $2}' "$work"/callgrind.*
}

# measure LABEL SIZE RUNS
measure() {
    local label=$1 size=$2 runs=$3 i tool_ns="" floor_ns=""
    head -c "$size" /dev/urandom >"$repair"
    sync -f "$repair"
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then
            tool_ns+="$(restore_ns "${tool[@]}") " floor_ns+="$(restore_ns "${floor[@]}") "
        else
            floor_ns+="$(restore_ns "${floor[@]}") " tool_ns+="$(restore_ns "${tool[@]}") "
        fi
    done
    local tool_in floor_in
    tool_in=$(instructions "$tool_call" "${tool[@]}")
    floor_in=$(instructions "$floor_call" "${floor[@]}")
    printf '| %s | %s | %.3f | %.3f | %.2f | %.2f | %.1f | %.1f | %.0f | %d | %d | ≤ 1.3 |\n' \
        "$label" "$runs" "$(median <<<"$tool_ns" | awk '{print $1 / 1e6}')" \
        "$(median <<<"$floor_ns" | awk '{print $1 / 1e6}')" \
        "$(ratios "$tool_ns" "$floor_ns" | median)" "$(ratios "$tool_ns" "$floor_ns" | p95)" \
        "$(awk -v n="$tool_in" 'BEGIN {print n / 1e3}')" "$(awk -v n="$floor_in" 'BEGIN {print n / 1e3}')" \
        "$(awk -v a="$tool_in" -v b="$floor_in" 'BEGIN {print a / b}')" \
        "$(syscalls "${tool[@]}")" "$(syscalls "${floor[@]}")"
}

echo "$(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), $(df --output=fstype "$work" | tail -n1) file system, $(date -u +%Y-%m-%d):"
echo
echo "| repair copy | runs | tool (ms) | floor (ms) | ratio | ratio p95 | tool (k instr.) | floor (k instr.) | ratio (instr.) | tool syscalls | floor syscalls | aim |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
measure "1 KiB" 1024 "$runs"
measure "64 KiB" $((64 * 1024)) "$runs"
measure "1 MiB" $((1024 * 1024)) "$runs"
if [ "$gib_runs" -gt 0 ]; then
    measure "1 GiB" $((1024 * 1024 * 1024)) "$gib_runs"
fi
