#!/usr/bin/env bash
# The tool against baselines measured in the same run, timed from outside by
# an X client of its own (bench/first-damage.c, the X DAMAGE extension):
#   exec -> first pixels of the window, and peak memory (VmHWM), against the
#     same window written directly in Qt, an empty Qt window and a plain
#     Xlib/Xft client drawing the same text; with the CPU time the program
#     used until its first pixels, which a busy machine does not inflate;
#   Enter on "Restore Files" -> "Information" dialog painted, against cp + sync
#     of the same file.
# Every program runs under its own D-Bus session, so none pays for starting a
# bus. Prints medians of RUNS runs (after one discarded warm-up) as a table;
# each ratio is the median of the runs' own ratios.
# Usage: bench/run.sh [RUNS]   (default 11)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-11}
LC_NUMERIC=C # $EPOCHREALTIME with a decimal point

scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" >/dev/null

bin="$root/build/bench"
tool="$bin/app/quorvale-dos-repair"
source tests/e2e/lib.sh "$tool"
start_x
make_prefix
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
startup="$WINEPREFIX/drive_c/windows/system32/autoexec.nt"
START="$WORK/start" # "PID seconds" of the program, written just before its exec

# launch PROGRAM: starts it in a D-Bus session of its own, stamping the time
# and the PID it will keep into $START right before the exec; LAUNCHER is the
# session's PID.
launch() {
    rm -f "$START"
    QT_QPA_PLATFORM=xcb dbus-run-session -- \
        bash -c 'printf "%s %s\n" "$$" "$EPOCHREALTIME" >"$0" && exec "$1"' "$START" "$1" \
        >>"$WORK/program.log" 2>&1 &
    LAUNCHER=$!
    PIDS+=("$LAUNCHER")
}

# watch ARGS...: starts the monitor and waits until it watches the screen.
watch() {
    "$bin/bench/first-damage" "$@" >"$WORK/monitor.out" 2>"$WORK/monitor.err" &
    MONITOR=$!
    for _ in $(seq 1000); do
        [ "$(head -n1 "$WORK/monitor.out" 2>/dev/null)" = ready ] && return 0
        sleep 0.01
    done
    fail "the damage monitor did not start: $(cat "$WORK/monitor.err")"
}

# watched: sets WATCHED_MS (and, for a start, WATCHED_CPU_MS) to the monitor's
# figures, once it has them.
watched() {
    wait "$MONITOR" ||
        fail "$(cat "$WORK/monitor.err"); the programs said: $(tail -n5 "$WORK/program.log")"
    read -r WATCHED_MS WATCHED_CPU_MS < <(sed -n 2p "$WORK/monitor.out")
}

# first_frame PROGRAM TITLE: sets FRAME_MS (exec -> first pixels), FRAME_CPU_MS
# (the CPU time the program used for it) and PEAK_KIB.
first_frame() {
    sleep 0.1 # the last program's D-Bus session may still be on its way out
    watch "$2" "$START"
    launch "$1"
    watched
    FRAME_MS=$WATCHED_MS FRAME_CPU_MS=$WATCHED_CPU_MS
    sleep 0.3 # let it settle: the peak is that of a window shown and idle
    local pid
    read -r pid _ <"$START"
    PEAK_KIB=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$LAUNCHER" 2>/dev/null || true
}

# key_to_dialog: sets DIALOG_MS, from Enter on "Restore Files" to the first
# pixels of the "Information" dialog, the restore itself included.
key_to_dialog() {
    chmod u+w "$startup"
    printf 'damaged' >"$startup"
    launch "$tool"
    local window dialog code=0
    window=$(wait_window "$MAIN_TITLE")
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 0.3
    watch --key 0xff0d Information # XK_Return
    watched
    DIALOG_MS=$WATCHED_MS
    dialog=$(wait_window Information)
    press "$dialog" Return
    wait "$LAUNCHER" || code=$?
    [ "$code" = 0 ] || fail "the tool exited with $code after the restore"
    cmp -s "$repair" "$startup" || fail "the restore did not restore"
}

# copy_and_sync: sets COPY_MS for cp + sync of the repair copy beside the start-up file.
copy_and_sync() {
    local target="${startup%/*}/copy" begin end
    rm -f "$target"
    begin=$EPOCHREALTIME
    cp "$repair" "$target"
    sync "$target"
    end=$EPOCHREALTIME
    COPY_MS=$(awk -v a="$begin" -v b="$end" 'BEGIN {printf "%.1f", (b - a) * 1000}')
    rm -f "$target"
}

declare -A frames cpus peaks
names=(tool handwritten empty xft)
programs=("$tool" "$bin/bench/handwritten-window" "$bin/bench/empty-window" "$bin/bench/xft-window")
titles=("$MAIN_TITLE" "$MAIN_TITLE" "Empty Qt window" "$MAIN_TITLE")
dialogs="" copies=""
for run in $(seq 0 "$runs"); do
    for k in "${!names[@]}"; do
        i=$(((k + run) % ${#names[@]})) # each program in each place of the order in turn
        first_frame "${programs[$i]}" "${titles[$i]}"
        [ "$run" = 0 ] && continue # warm-up: caches, fonts
        frames[${names[$i]}]+="$FRAME_MS " cpus[${names[$i]}]+="$FRAME_CPU_MS "
        peaks[${names[$i]}]+="$PEAK_KIB "
    done
    key_to_dialog
    copy_and_sync
    [ "$run" = 0 ] && continue
    dialogs+="$DIALOG_MS " copies+="$COPY_MS "
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
# ratio A-FIGURES B-FIGURES: the median of the per-run ratios, so that a run
# slowed by the rest of the machine slows both sides of its ratio.
ratio() {
    paste -d ' ' <(tr ' ' '\n' <<<"$1" | sed '/^$/d') <(tr ' ' '\n' <<<"$2" | sed '/^$/d') |
        awk '$2 > 0 {printf "%s ", $1 / $2}' | median | xargs printf '%.2f'
}
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }
# compare WHAT TOOL-FIGURES BASELINE-FIGURES AIM
compare() {
    row "$1" "$(median <<<"$2")" "$(median <<<"$3")" "$(ratio "$2" "$3")" "$4"
}

echo
echo "Medians of $runs runs (ratios: the median of each run's ratio), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), $(date -u +%Y-%m-%d):"
echo
row "figure" "tool" "baseline" "ratio" "aim"
row "---" "---:" "---:" "---:" "---:"
compare "exec → first pixels (ms) vs the same window written in Qt" \
    "${frames[tool]}" "${frames[handwritten]}" "≤ 1.02"
compare "exec → first pixels (ms) vs an empty Qt window" "${frames[tool]}" "${frames[empty]}" ""
compare "exec → first pixels (ms) vs an Xlib/Xft client" "${frames[tool]}" "${frames[xft]}" ""
compare "CPU time to first pixels (ms) vs the same window written in Qt" \
    "${cpus[tool]}" "${cpus[handwritten]}" ""
compare "CPU time to first pixels (ms) vs an Xlib/Xft client" "${cpus[tool]}" "${cpus[xft]}" ""
compare "peak memory (KiB) vs the same window written in Qt" \
    "${peaks[tool]}" "${peaks[handwritten]}" "≤ 1.02"
compare "peak memory (KiB) vs an empty Qt window" "${peaks[tool]}" "${peaks[empty]}" ""
compare "peak memory (KiB) vs an Xlib/Xft client" "${peaks[tool]}" "${peaks[xft]}" ""
compare "Enter → \"Information\" painted (ms) vs \`cp\` + \`sync\`" "$dialogs" "$copies" "≤ 0.7"
