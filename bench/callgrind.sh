# shellcheck shell=bash
# Instruction counts with callgrind, for bench/run.sh: a program runs under
# CALLGRIND with --callgrind-out-file=DIR/%p, and its counts are cut into
# parts at the points the figures need:
#   - after every QBackingStore::flush, where a Qt window's painted pixels go
#     to the X server: the parts up to the first one are exec -> first frame;
#   - after fork, in the parent and in the child: the child's first part is
#     the parent's count it inherited, so the rest is the child's own (a
#     helper the program spawns runs a program of its own: all its counts
#     are its own);
#   - when the program, or a helper, has gone idle (cg_idle_dump), through
#     callgrind_control.
# Each dump holds the instructions since the one before. Usage: source it.

# Valgrind 3.19 lacks pidfd_open, without which the program starts no helper:
# bench/pidfd-for-valgrind.c stands in for it (the sourcing script sets bin).
# shellcheck disable=SC2034 # used by the scripts that source this one
# The pipes vgdb reaches a run through are made in the run's own folder (the
# sourcing script has sourced tests/e2e/lib.sh, which makes WORK and removes
# it at the end), so that a program killed under callgrind leaves none in /tmp.
VGDB_PREFIX="${WORK:?}/vgdb-pipe"
CALLGRIND=(env "LD_PRELOAD=${bin:?}/bench/pidfd-for-valgrind.so" valgrind --tool=callgrind
    --trace-children=yes --vgdb=yes --vgdb-prefix="$VGDB_PREFIX"
    --dump-after='QBackingStore::flush*' --dump-after=fork)

# cpu_ns PID: the CPU time all the process's threads have had.
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d\n", ns}'
}

# wait_idle PID: waits until the process (all its threads) has run less than
# a millisecond in each of three tenths of a second in a row.
wait_idle() {
    local pid=$1 before now quiet=0
    before=$(cpu_ns "$pid")
    for _ in $(seq 600); do
        sleep 0.1
        now=$(cpu_ns "$pid")
        if [ $((now - before)) -lt 1000000 ]; then quiet=$((quiet + 1)); else quiet=0; fi
        before=$now
        [ $quiet -ge 3 ] && return 0
    done
    fail "process $pid never went idle"
}

# cg_idle_dump PID: once the process is idle, dumps its counts.
cg_idle_dump() {
    wait_idle "$1"
    callgrind_control --vgdb-prefix="$VGDB_PREFIX" --dump "$1" >/dev/null 2>&1 || fail "callgrind_control could not reach $1"
}

# cg_parts DIR PID: "PART INSTRUCTIONS TRIGGER" of each dump of the process.
cg_parts() {
    local files=("$1/$2" "$1/$2".*)
    local existing=()
    for file in "${files[@]}"; do [ -s "$file" ] && existing+=("$file"); done
    [ ${#existing[@]} -gt 0 ] || return 0
    awk '/^part:/ {part = $2} /^desc: Trigger:/ {sub(/^desc: Trigger: /, ""); trigger = $0}
         /^totals:/ {print part, $2, trigger}' "${existing[@]}" | sort -n
}

cg_last_part() { cg_parts "$1" "$2" | awk 'END {print $1 + 0}'; }

# cg_sum_parts DIR PID FROM TO: the instructions of parts FROM to TO.
cg_sum_parts() {
    cg_parts "$1" "$2" | awk -v from="$3" -v to="$4" '$1 >= from && $1 <= to {n += $2} END {print n + 0}'
}

# cg_first_frame DIR PID FROM: the instructions from part FROM to the end of
# the first QBackingStore::flush, or nothing when the program made none.
cg_first_frame() {
    cg_parts "$1" "$2" | awk -v from="$3" '$1 < from {next} {n += $2}
        /QBackingStore::flush/ {print n; found = 1; exit} END {if (!found) print ""}'
}

# cg_children DIR PID: the other processes with counts in DIR, one a line.
cg_children() {
    local file pid
    for file in "$1"/*; do
        [ -e "$file" ] || continue
        pid=${file##*/}
        pid=${pid%%.*}
        [ "$pid" = "$2" ] || echo "$pid"
    done | sort -u
}

# cg_children_own DIR PID...: the instructions the processes ran themselves,
# without what each inherited from its parent at the fork.
cg_children_own() {
    local dir=$1 pid total=0
    shift
    for pid in "$@"; do
        total=$((total + $(cg_parts "$dir" "$pid" |
            awk '!($1 == 1 && /--dump-after=fork/) {n += $2} END {print n + 0}')))
    done
    echo "$total"
}

# cg_inclusive DIR PID FROM TO FUNCTION: the instructions run inside FUNCTION
# (a callgrind_annotate name such as "FcInit" or "QGuiApplication::setOverrideCursor(",
# matched as a fixed string after the file's "???:") in parts FROM to TO.
cg_inclusive() {
    local file part total=0
    for file in "$1/$2" "$1/$2".*; do
        [ -s "$file" ] || continue
        part=$(awk '/^part:/ {print $2; exit}' "$file")
        if [ "${part:-0}" -lt "$3" ] || [ "${part:-0}" -gt "$4" ]; then continue; fi
        total=$((total + $(callgrind_annotate --inclusive=yes --threshold=100 "$file" 2>/dev/null |
            grep -F -- ":$5" | awk '{gsub(",", "", $1); n += $1} END {print n + 0}')))
    done
    echo "$total"
}

# cg_first_flush_part DIR PID FROM: the part that ends with the first
# QBackingStore::flush from part FROM on; nothing when there is none.
cg_first_flush_part() {
    cg_parts "$1" "$2" | awk -v from="$3" '$1 >= from && /QBackingStore::flush/ {print $1; exit}'
}
