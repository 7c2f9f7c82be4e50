#!/usr/bin/env bash
# The tool against baselines measured in the same run, timed from outside by
# an X client of its own (bench/first-damage.c, the X DAMAGE extension):
#   exec -> first pixels of the window, and peak memory (VmHWM), against the
#     same window written directly in Qt, an empty Qt window and a plain
#     Xlib/Xft client drawing the same text;
#   Enter on "Restore Files" -> "Information" dialog painted, against cp + sync
#     of the same file.
# Every program runs under its own D-Bus session, so none pays for starting a
# bus. Prints medians of RUNS runs (after one discarded warm-up) as a table.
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
        [ "$(head -n1 "$WORK/monitor.out")" = ready ] && return 0
        sleep 0.01
    done
    fail "the damage monitor did not start: $(cat "$WORK/monitor.err")"
}

# watched: sets WATCHED_MS to the monitor's figure, once it has one.
watched() {
    wait "$MONITOR" || fail "$(cat "$WORK/monitor.err") (see $WORK/program.log)"
    WATCHED_MS=$(sed -n 2p "$WORK/monitor.out")
}

# first_frame PROGRAM TITLE: sets FRAME_MS (exec -> first pixels) and PEAK_KIB.
first_frame() {
    watch "$2" "$START"
    launch "$1"
    watched
    FRAME_MS=$WATCHED_MS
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

declare -A frames peaks
names=(tool handwritten empty xft)
programs=("$tool" "$bin/bench/handwritten-window" "$bin/bench/empty-window" "$bin/bench/xft-window")
titles=("$MAIN_TITLE" "$MAIN_TITLE" "Empty Qt window" "$MAIN_TITLE")
dialogs="" copies=""
for run in $(seq 0 "$runs"); do
    for i in "${!names[@]}"; do
        first_frame "${programs[$i]}" "${titles[$i]}"
        [ "$run" = 0 ] && continue # warm-up: caches, fonts
        frames[${names[$i]}]+="$FRAME_MS " peaks[${names[$i]}]+="$PEAK_KIB "
    done
    key_to_dialog
    copy_and_sync
    [ "$run" = 0 ] && continue
    dialogs+="$DIALOG_MS " copies+="$COPY_MS "
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf (b > 0 ? "%.2f" : "n/a"), a / (b > 0 ? b : 1)}'; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

declare -A frame peak
for name in "${names[@]}"; do
    frame[$name]=$(median <<<"${frames[$name]}")
    peak[$name]=$(median <<<"${peaks[$name]}")
done
dialog=$(median <<<"$dialogs") copy=$(median <<<"$copies")

echo
echo "Medians of $runs runs, $(nproc) cores, $(date -u +%Y-%m-%d), each program in its own D-Bus session:"
echo
row "figure" "tool" "baseline" "ratio" "aim"
row "---" "---:" "---:" "---:" "---:"
row "exec → first pixels (ms) vs the same window written in Qt" \
    "${frame[tool]}" "${frame[handwritten]}" "$(ratio "${frame[tool]}" "${frame[handwritten]}")" "≤ 1.02"
row "exec → first pixels (ms) vs an empty Qt window" \
    "${frame[tool]}" "${frame[empty]}" "$(ratio "${frame[tool]}" "${frame[empty]}")" ""
row "exec → first pixels (ms) vs an Xlib/Xft client" \
    "${frame[tool]}" "${frame[xft]}" "$(ratio "${frame[tool]}" "${frame[xft]}")" ""
row "peak memory (KiB) vs the same window written in Qt" \
    "${peak[tool]}" "${peak[handwritten]}" "$(ratio "${peak[tool]}" "${peak[handwritten]}")" "≤ 1.02"
row "peak memory (KiB) vs an empty Qt window" \
    "${peak[tool]}" "${peak[empty]}" "$(ratio "${peak[tool]}" "${peak[empty]}")" ""
row "peak memory (KiB) vs an Xlib/Xft client" \
    "${peak[tool]}" "${peak[xft]}" "$(ratio "${peak[tool]}" "${peak[xft]}")" ""
row "Enter → \"Information\" painted (ms) vs \`cp\` + \`sync\`" \
    "$dialog" "$copy" "$(ratio "$dialog" "$copy")" "≤ 0.7"
