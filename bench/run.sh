#!/usr/bin/env bash
# The tool against floors measured in the same run, timed from outside by an
# X client of its own (bench/first-damage.c, the X DAMAGE extension):
#   exec -> first pixels of the window, and peak memory (VmHWM), against the
#     same window written directly in Qt, an empty Qt window and a plain
#     Xlib/Xft client drawing the same text; with the CPU time the program
#     used until its first pixels;
#   Enter on "Restore Files" -> "Information" dialog painted, against the raw
#     Xlib/Xft floor (bench/xft-window.c) that makes the same durable copy and
#     maps the same dialog, with metacity and with no window manager, the tool
#     and the floor alternating in every round; `cp` + `sync` of the same file
#     as a reference.
# Beside the wall times, the instructions the programs ran for the same steps
# (callgrind), which a loaded machine does not move.
# Every program runs under its own D-Bus session, so none pays for starting a
# bus. Wall times: medians and 95th percentiles of RUNS rounds (after one
# discarded warm-up); each ratio is taken within a round. Instructions:
# medians of COUNT-RUNS rounds.
# Usage: bench/run.sh [RUNS] [COUNT-RUNS]   (default 21 and 3)
#   FLOOR_DIALOG_FONT=PATTERN: the floor writes its dialog in this font,
#   opened on Enter, instead of its window's (e.g. 'Sans Serif:size=9', the
#   font Qt gives a dialog that keeps the desktop's font).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-21}
count_runs=${2:-3}
LC_NUMERIC=C # $EPOCHREALTIME with a decimal point

scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" >/dev/null

bin="$root/build/bench"
tool="$bin/app/quorvale-dos-repair"
floor="$bin/bench/xft-window"
# shellcheck source=tests/e2e/lib.sh
source tests/e2e/lib.sh "$tool"
# shellcheck source=bench/callgrind.sh
source bench/callgrind.sh
start_x
WM_DISPLAY=$DISPLAY
make_prefix
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
system="$WINEPREFIX/drive_c/windows/system32"
startup="$system/autoexec.nt"
START="$WORK/start" # "PID seconds" of the program, written just before its exec

# A second X server, with no window manager.
start_xvfb BARE_DISPLAY bare

# launch COMMAND...: starts it in a D-Bus session of its own, stamping the
# time and the PID it will keep into $START right before the exec; LAUNCHER is
# the session's PID.
launch() {
    rm -f "$START"
    # shellcheck disable=SC2016 # expanded by the inner shell
    QT_QPA_PLATFORM=xcb dbus-run-session -- \
        bash -c 'printf "%s %s\n" "$$" "$EPOCHREALTIME" >"$0" && exec "$@"' "$START" "$@" \
        >>"$WORK/program.log" 2>&1 &
    LAUNCHER=$!
    PIDS+=("$LAUNCHER")
}

# The command of each program; the floor gets the same repair copy and target.
command_of() {
    case $1 in
    tool) echo "$tool" ;;
    handwritten) echo "$bin/bench/handwritten-window" ;;
    empty) echo "$bin/bench/empty-window" ;;
    xft) echo "$floor" ;;
    floor) printf '%s\n' "$floor" ${FLOOR_DIALOG_FONT:+--dialog-font "$FLOOR_DIALOG_FONT"} \
        "$repair" "$system" autoexec.nt ;;
    esac
}
title_of() { if [ "$1" = empty ]; then echo "Empty Qt window"; else echo "$MAIN_TITLE"; fi; }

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

program_pid() { cut -d' ' -f1 "$START"; }

# first_frame PROGRAM: sets FRAME_MS (exec -> first pixels), FRAME_CPU_MS
# (the CPU time the program used for it) and PEAK_KIB.
first_frame() {
    export DISPLAY=$WM_DISPLAY
    sleep 0.1 # the last program's D-Bus session may still be on its way out
    watch "$(title_of "$1")" "$START"
    local command
    mapfile -t command < <(command_of "$1")
    launch "${command[@]}"
    watched
    FRAME_MS=$WATCHED_MS FRAME_CPU_MS=$WATCHED_CPU_MS
    sleep 0.3 # let it settle: the peak is that of a window shown and idle
    local pid
    pid=$(program_pid)
    PEAK_KIB=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$LAUNCHER" 2>/dev/null || true
}

# shown TITLE: the id of the visible window with that exact title, waiting
# for it long enough for a program under callgrind on a loaded machine.
shown() {
    local id
    for _ in $(seq 600); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && echo "$id" && return 0
        sleep 0.1
    done
    fail "no window titled '$1' appeared; the programs said: $(tail -n5 "$WORK/program.log")"
}

focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }

damage_start_up_file() {
    chmod u+w "$startup"
    printf 'damaged' >"$startup"
}

# start_for_enter PROGRAM [WRAPPER...]: starts the tool or the floor with a
# damaged start-up file.
start_for_enter() {
    local program=$1 command
    shift
    damage_start_up_file
    mapfile -t command < <(command_of "$program")
    launch "$@" "${command[@]}"
}

# focus_for_enter: waits until the window has the focus. A key typed first
# (Shift) makes the XTEST keyboard the one in use, as a user's keyboard is:
# otherwise Qt reloads the keyboard map on Enter.
focus_for_enter() {
    focus "$(shown "$MAIN_TITLE")"
    xdotool key shift
}

# after_enter: confirms the dialog, expects the program to end with 0 and the
# start-up file to be restored.
after_enter() {
    local dialog code=0
    dialog=$(shown Information)
    press "$dialog" Return
    wait "$LAUNCHER" || code=$?
    [ "$code" = 0 ] || fail "the program exited with $code after the restore"
    cmp -s "$repair" "$startup" || fail "the restore did not restore"
}

# key_to_dialog PROGRAM DISPLAY: sets DIALOG_MS, from Enter on "Restore Files"
# to the first pixels of the "Information" dialog, the restore included.
key_to_dialog() {
    export DISPLAY=$2
    start_for_enter "$1"
    focus_for_enter
    sleep 0.3
    watch --key 0xff0d Information # XK_Return
    watched
    DIALOG_MS=$WATCHED_MS
    after_enter
}

# copy_and_sync: sets COPY_MS for cp + sync of the repair copy beside the start-up file.
copy_and_sync() {
    local target="$system/copy" begin end
    rm -f "$target"
    begin=$EPOCHREALTIME
    cp "$repair" "$target"
    sync "$target"
    end=$EPOCHREALTIME
    COPY_MS=$(awk -v a="$begin" -v b="$end" 'BEGIN {printf "%.1f", (b - a) * 1000}')
    rm -f "$target"
}

# count_start PROGRAM DISPLAY: one run under callgrind up to its window shown,
# painted, focused as for Enter and idle; sets
# COUNT_FIRST (exec -> first frame flushed), COUNT_IDLE (exec -> idle) and
# COUNT_START_CHILDREN (what its child processes ran meanwhile).
count_start() {
    export DISPLAY=$2
    CG_DIR="$WORK/callgrind"
    rm -rf "$CG_DIR"
    mkdir -p "$CG_DIR"
    local under=("${CALLGRIND[@]}" --callgrind-out-file="$CG_DIR/%p") command
    watch "$(title_of "$1")" "$START"
    if [ "$1" = tool ] || [ "$1" = floor ]; then
        start_for_enter "$1" "${under[@]}"
    else
        mapfile -t command < <(command_of "$1")
        launch "${under[@]}" "${command[@]}"
    fi
    watched
    focus_for_enter
    CG_PID=$(program_pid)
    cg_idle_dump "$CG_PID"
    CG_PART=$(cg_last_part "$CG_DIR" "$CG_PID")
    mapfile -t CG_EARLY_CHILDREN < <(cg_children "$CG_DIR" "$CG_PID")
    COUNT_FIRST=$(cg_first_frame "$CG_DIR" "$CG_PID" 1)
    COUNT_IDLE=$(cg_sum_parts "$CG_DIR" "$CG_PID" 1 "$CG_PART")
    COUNT_START_CHILDREN=$(cg_children_own "$CG_DIR" "${CG_EARLY_CHILDREN[@]}")
}

# count_enter PROGRAM DISPLAY: after count_start, Enter -> the dialog shown
# and the program idle again; sets COUNT_CLICK (the window's process),
# COUNT_CLICK_FRAME (its part up to the first frame it flushed after Enter:
# the dialog's, for the tool) and COUNT_CLICK_CHILDREN (the processes it
# started meanwhile: the copy's).
count_enter() {
    count_start "$@"
    "$bin/bench/first-damage" --key 0xff0d Information >/dev/null ||
        fail "no dialog under callgrind: $(tail -n5 "$WORK/program.log")"
    cg_idle_dump "$CG_PID"
    local last children=()
    last=$(cg_last_part "$CG_DIR" "$CG_PID")
    COUNT_CLICK=$(cg_sum_parts "$CG_DIR" "$CG_PID" $((CG_PART + 1)) "$last")
    COUNT_CLICK_FRAME=$(cg_first_frame "$CG_DIR" "$CG_PID" $((CG_PART + 1)))
    # Callgrind slows the copy past the busy pointer's delay, which the copy
    # does not reach at full speed: what showing the pointer cost is told apart.
    COUNT_CLICK_POINTER=$(cg_inclusive "$CG_DIR" "$CG_PID" $((CG_PART + 1)) \
        "QGuiApplication::setOverrideCursor(")
    after_enter
    mapfile -t children < <(comm -13 <(printf '%s\n' "${CG_EARLY_CHILDREN[@]}" | sort) \
        <(cg_children "$CG_DIR" "$CG_PID" | sort))
    COUNT_CLICK_CHILDREN=$(cg_children_own "$CG_DIR" "${children[@]}")
}

count_and_close() {
    count_start "$@"
    kill "$CG_PID"
    wait "$LAUNCHER" 2>/dev/null || true
}

declare -A frames cpus peaks dialogs counts
names=(tool handwritten empty xft)
enter_cases=("tool $WM_DISPLAY wm" "floor $WM_DISPLAY wm" "tool $BARE_DISPLAY bare" "floor $BARE_DISPLAY bare")
copies=""
for run in $(seq 0 "$runs"); do
    for k in "${!names[@]}"; do
        i=$(((k + run) % ${#names[@]})) # each program in each place of the order in turn
        first_frame "${names[$i]}"
        [ "$run" = 0 ] && continue # warm-up: caches, fonts
        frames[${names[$i]}]+="$FRAME_MS " cpus[${names[$i]}]+="$FRAME_CPU_MS "
        peaks[${names[$i]}]+="$PEAK_KIB "
    done
    for k in "${!enter_cases[@]}"; do
        read -r program display where <<<"${enter_cases[$(((k + run) % ${#enter_cases[@]}))]}"
        key_to_dialog "$program" "$display"
        [ "$run" = 0 ] || dialogs[$program-$where]+="$DIALOG_MS "
    done
    copy_and_sync
    [ "$run" = 0 ] || copies+="$COPY_MS "
done

for run in $(seq 1 "$count_runs"); do
    count_and_close handwritten "$WM_DISPLAY"
    counts[first-handwritten]+="$COUNT_FIRST " counts[idle-handwritten]+="$COUNT_IDLE "
    counts[start-children-handwritten]+="$COUNT_START_CHILDREN "
    for where in wm bare; do
        display=$WM_DISPLAY
        [ $where = wm ] || display=$BARE_DISPLAY
        for program in tool floor; do
            count_enter "$program" "$display"
            counts[click-$program-$where]+="$COUNT_CLICK "
            counts[click-frame-$program-$where]+="$COUNT_CLICK_FRAME "
            counts[click-children-$program-$where]+="$COUNT_CLICK_CHILDREN "
            counts[click-pointer-$program-$where]+="$COUNT_CLICK_POINTER "
            [ "$program-$where" = tool-wm ] || continue
            counts[first-tool]+="$COUNT_FIRST " counts[idle-tool]+="$COUNT_IDLE "
            counts[start-children-tool]+="$COUNT_START_CHILDREN "
        done
    done
done

values() { tr ' ' '\n' | sed '/^$/d'; }
median() { values | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
# p95: the 95th percentile, nearest rank.
p95() { values | sort -g | awk '{v[NR]=$1} END {r=int(0.95*NR); if (r<0.95*NR) r++; print v[r]}'; }
# ratios A-FIGURES B-FIGURES: each round's ratio, so that a round slowed by
# the rest of the machine slows both sides of its ratio.
ratios() { paste -d ' ' <(values <<<"$1") <(values <<<"$2") | awk '$2 > 0 {printf "%s ", $1 / $2}'; }
# sums A-FIGURES B-FIGURES: each round's sum.
sums() { paste -d ' ' <(values <<<"$1") <(values <<<"$2") | awk '{printf "%s ", $1 + $2}'; }
fixed() { xargs printf "%.${1}f"; }
millions() { awk '{printf "%.2f", $1 / 1e6}'; }
row() { local IFS='|'; printf '|%s|\n' "$*" | sed 's/|/ | /g; s/^ //; s/ $//'; }
# compare WHAT TOOL-FIGURES BASELINE-FIGURES AIM
compare() {
    row "$1" "$(median <<<"$2")" "$(median <<<"$3")" "$(ratios "$2" "$3" | median | fixed 2)" "$4"
}
# compare_counts WHAT TOOL-COUNTS BASELINE-COUNTS AIM: in millions of instructions.
compare_counts() {
    row "$1" "$(median <<<"$2" | millions)" "$(median <<<"$3" | millions)" \
        "$(ratios "$2" "$3" | median | fixed 3)" "$4"
}

echo
echo "$(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), $(date -u +%Y-%m-%d);" \
    "wall times: medians of $runs rounds; instructions (callgrind): medians of $count_runs."
echo
echo "First frame and memory (ratios: the median of each round's ratio):"
echo
row "figure" "tool" "baseline" "ratio" "aim"
row "---" "---:" "---:" "---:" "---:"
compare "exec → first pixels (ms) vs the same window written in Qt" \
    "${frames[tool]}" "${frames[handwritten]}" ""
compare "exec → first pixels (ms) vs an empty Qt window" "${frames[tool]}" "${frames[empty]}" ""
compare "exec → first pixels (ms) vs an Xlib/Xft client" "${frames[tool]}" "${frames[xft]}" ""
compare "CPU time to first pixels (ms) vs the same window written in Qt" \
    "${cpus[tool]}" "${cpus[handwritten]}" ""
compare "CPU time to first pixels (ms) vs an Xlib/Xft client" "${cpus[tool]}" "${cpus[xft]}" ""
compare_counts "exec → first frame (M instructions) vs the same window written in Qt" \
    "${counts[first-tool]}" "${counts[first-handwritten]}" "≤ 1.02"
compare_counts "exec → idle, first frame shown (M instructions) vs the same window written in Qt" \
    "${counts[idle-tool]}" "${counts[idle-handwritten]}" ""
row "child processes until then (M instructions)" \
    "$(median <<<"${counts[start-children-tool]}" | millions)" \
    "$(median <<<"${counts[start-children-handwritten]}" | millions)" "" ""
compare "peak memory (KiB) vs the same window written in Qt" \
    "${peaks[tool]}" "${peaks[handwritten]}" "≤ 1.02"
compare "peak memory (KiB) vs an empty Qt window" "${peaks[tool]}" "${peaks[empty]}" ""
compare "peak memory (KiB) vs an Xlib/Xft client" "${peaks[tool]}" "${peaks[xft]}" ""

echo
echo "Enter on \"Restore Files\" → \"Information\" painted, against the raw Xlib/Xft floor" \
    "(ms: median and 95th percentile of the rounds; instructions: Enter → the dialog shown and" \
    "the program idle, the copy's child process included):"
echo
row "window manager" "tool (ms)" "floor (ms)" "ratio" "tool p95" "floor p95" "ratio p95" \
    "tool (M instr.)" "floor (M instr.)" "ratio (instr.)" "aim"
row "---" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:"
for where in wm bare; do
    tool_ms=${dialogs[tool-$where]} floor_ms=${dialogs[floor-$where]}
    tool_in=$(sums "${counts[click-tool-$where]}" "${counts[click-children-tool-$where]}")
    floor_in=$(sums "${counts[click-floor-$where]}" "${counts[click-children-floor-$where]}")
    label=metacity
    [ $where = wm ] || label=none
    row "$label" "$(median <<<"$tool_ms")" "$(median <<<"$floor_ms")" \
        "$(ratios "$tool_ms" "$floor_ms" | median | fixed 2)" \
        "$(p95 <<<"$tool_ms")" "$(p95 <<<"$floor_ms")" "$(ratios "$tool_ms" "$floor_ms" | p95 | fixed 2)" \
        "$(median <<<"$tool_in" | millions)" "$(median <<<"$floor_in" | millions)" \
        "$(ratios "$tool_in" "$floor_in" | median | fixed 1)" "≤ 1.5"
done
row "reference: \`cp\` + \`sync\` of the same file, timed by the shell" "" "$(median <<<"$copies")" "" \
    "" "$(p95 <<<"$copies")" "" "" "" "" ""
echo
for where in wm bare; do
    label="with metacity"
    [ $where = wm ] || label="with no window manager"
    echo "Of the tool's instructions from Enter $label:" \
        "$(median <<<"${counts[click-frame-tool-$where]}" | millions) M up to the dialog's first" \
        "frame, the copy's child process $(median <<<"${counts[click-children-tool-$where]}" | millions) M," \
        "the busy pointer $(median <<<"${counts[click-pointer-tool-$where]}" | millions) M" \
        "(shown because callgrind makes the copy outlast the pointer's delay of a tenth of a second)."
    tool_in=$(sums "${counts[click-tool-$where]}" "${counts[click-children-tool-$where]}")
    floor_in=$(sums "${counts[click-floor-$where]}" "${counts[click-children-floor-$where]}")
    tool_in=$(paste -d ' ' <(values <<<"$tool_in") <(values <<<"${counts[click-pointer-tool-$where]}") |
        awk '{printf "%s ", $1 - $2}')
    echo "Without the busy pointer: $(median <<<"$tool_in" | millions) M against the floor's" \
        "$(median <<<"$floor_in" | millions) M, $(ratios "$tool_in" "$floor_in" | median | fixed 1) ×."
done
