#!/usr/bin/env bash
# Whole-process figures of the tool against baselines measured in the same
# run, as medians of several runs:
#   start -> window shown -> quit, and peak memory, against an empty Qt 6 window;
#   a restore (Enter on "Restore Files" until the "Information" dialog shows)
#   against cp + sync of the same file.
# Usage: bench/run.sh [RUNS]   (default 9)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-9}

scripts/deps.sh test
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvale-dos-repair empty-window >/dev/null

POLL=0.005
source tests/e2e/lib.sh "$root/$build/app/quorvale-dos-repair"
start_x
make_prefix
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
startup="$WINEPREFIX/drive_c/windows/system32/autoexec.nt"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# one_session PROGRAM TITLE QUIT-KEYS...: prints "milliseconds peak-KiB" for
# start -> window shown -> quit -> exit.
one_session() {
    local program=$1 title=$2
    shift 2
    local begin window peak
    begin=$(now_ms)
    PROGRAM=$program start_program
    window=$(wait_window "$title")
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$PROGRAM_PID/status")
    press "$window" "$@"
    expect_exit 0
    echo "$(($(now_ms) - begin)) $peak"
}

# one_restore: prints the milliseconds from Enter on "Restore Files" until
# the "Information" dialog shows, the restore itself included.
one_restore() {
    chmod u+w "$startup" 2>/dev/null || true
    printf 'damaged' >"$startup"
    PROGRAM="$root/$build/app/quorvale-dos-repair" start_program
    local window begin dialog took
    window=$(wait_window "$MAIN_TITLE")
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 0.2
    begin=$(now_ms)
    xdotool key Return
    dialog=$(wait_window Information)
    took=$(($(now_ms) - begin))
    press "$dialog" Return
    expect_exit 0
    cmp -s "$repair" "$startup" || fail "the restore did not restore"
    echo "$took"
}

one_copy() {
    local target="$WORK/copy-target" begin
    rm -f "$target"
    begin=$(now_ms)
    cp "$repair" "$target" && sync "$target"
    echo $(($(now_ms) - begin))
}

tool_times=() tool_peaks=() empty_times=() empty_peaks=() restores=() copies=()
for _ in $(seq "$runs"); do
    read -r t p < <(one_session "$root/$build/app/quorvale-dos-repair" "$MAIN_TITLE" Tab space)
    tool_times+=("$t") tool_peaks+=("$p")
    read -r t p < <(one_session "$root/$build/bench/empty-window" "Empty Qt window" space)
    empty_times+=("$t") empty_peaks+=("$p")
    restores+=("$(one_restore)")
    copies+=("$(one_copy)")
done

m() { printf '%s\n' "$@" | median; }
row() { printf '| %-40s | %10s | %10s | %6s |\n' "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf (b > 0 ? "%.2f" : "n/a"), a / (b > 0 ? b : 1)}'; }

tt=$(m "${tool_times[@]}") et=$(m "${empty_times[@]}")
tp=$(m "${tool_peaks[@]}") ep=$(m "${empty_peaks[@]}")
rt=$(m "${restores[@]}") ct=$(m "${copies[@]}")
echo
echo "Medians of $runs runs on $(nproc) cores, $(date -u +%Y-%m-%d):"
echo
row "figure" "tool" "baseline" "ratio"
row "----------------------------------------" "----------" "----------" "------"
row "start -> window -> quit (ms) vs empty Qt" "$tt" "$et" "$(ratio "$tt" "$et")"
row "peak memory (KiB) vs empty Qt window" "$tp" "$ep" "$(ratio "$tp" "$ep")"
row "restore (ms, to dialog) vs cp + sync" "$rt" "$ct" "$(ratio "$rt" "$ct")"
