#!/usr/bin/env bash
# The tool against floors measured in the same run, timed from outside by an
# X client of its own (bench/first-damage.c, the X DAMAGE extension):
#   exec -> first pixels of the window, and peak memory (VmHWM) at the first
#     frame and once the work the tool makes ahead is done, against the same
#     window written directly in Qt, an empty Qt window and a plain Xlib/Xft
#     client drawing the same text; with the CPU time the program used until
#     its first pixels;
#   Enter on "Restore Files" -> "Information" dialog painted, the restore
#     included, against the raw Xlib/Xft floor (bench/xft-window.c) and the Qt
#     middle floor (bench/qt-floor.cpp: the same window in plain Qt, the copy
#     in its own process, a QDialog made on the click), which make the same
#     durable copy (bench/restore/durable-copy.c); with metacity and with no
#     window manager, the three alternating in every round; `cp` + `sync` of
#     the same file as a reference;
#   Enter -> the restore helper's first own instruction: the helper started
#     ahead returns from its read of the job (strace attached to the helper
#     alone, its clock against the moment the key was sent);
#   Enter on "Restore Files" with no WINEPREFIX -> the chooser painted, the
#     search helper's whole search included (two installations in a home
#     folder of its own).
# Beside the wall times, the instructions the programs ran for the same steps
# (callgrind), which a loaded machine does not move.
# Every program runs under its own D-Bus session, so none pays for starting a
# bus. Wall times: medians and 95th percentiles of RUNS rounds (after one
# discarded warm-up); each ratio is taken within a round. Instructions:
# medians of COUNT-RUNS rounds.
# Usage: bench/run.sh [RUNS] [COUNT-RUNS]   (default 21 and 3; COUNT-RUNS 0
#   leaves out the instructions and the helpers' start)
#   FLOOR_DIALOG_FONT=PATTERN: the raw floor writes its dialog in this font,
#   opened on Enter, instead of its window's (e.g. 'Sans Serif:size=9', the
#   font Qt gives a dialog that keeps the desktop's font).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-21}
count_runs=${2:-3}
LC_NUMERIC=C # $EPOCHREALTIME with a decimal point

# shellcheck source=bench/lib.sh
source bench/lib.sh
bench_build quorvale-dos-repair restore-helper search-helper handwritten-window empty-window \
    xft-window qt-floor first-damage pidfd-for-valgrind

floor="$bin/bench/xft-window"
qt_floor="$bin/bench/qt-floor"
# shellcheck source=tests/e2e/lib.sh
source tests/e2e/lib.sh "$tool"
# shellcheck source=bench/callgrind.sh
source bench/callgrind.sh
# Metacity, as on a desktop that draws frames.
WM="metacity --sm-disable" start_x
WM_DISPLAY=$DISPLAY
make_prefix
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
system="$WINEPREFIX/drive_c/windows/system32"
startup="$system/autoexec.nt"
START="$WORK/start" # "PID seconds" of the program, written just before its exec
PEAK="$WORK/peak"   # VmHWM at the first frame, written by bench/first-frame-peak.py

# A second X server, with no window manager.
start_xvfb BARE_DISPLAY bare

# A home folder with two installations and no WINEPREFIX, for the search.
SEARCH_HOME="$WORK/home"
mkdir -p "$SEARCH_HOME/Games" "$SEARCH_HOME/.local/share/wineprefixes"
cp -a "$WINEPREFIX" "$SEARCH_HOME/Games/first"
cp -a "$WINEPREFIX" "$SEARCH_HOME/.local/share/wineprefixes/second"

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

# The command of each program; the floors get the same repair copy and target.
command_of() {
    case $1 in
    tool) echo "$tool" ;;
    handwritten) echo "$bin/bench/handwritten-window" ;;
    empty) echo "$bin/bench/empty-window" ;;
    xft) echo "$floor" ;;
    floor) printf '%s\n' "$floor" ${FLOOR_DIALOG_FONT:+--dialog-font "$FLOOR_DIALOG_FONT"} \
        "$repair" "$system" autoexec.nt ;;
    qt) printf '%s\n' "$qt_floor" "$repair" "$system" autoexec.nt ;;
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

# watched: sets WATCHED_MS and WATCHED_MORE to the monitor's figures, once it
# has them: for a start, the CPU milliseconds the program had used; for a
# key, when it was sent (seconds since the epoch).
watched() {
    wait "$MONITOR" ||
        fail "$(cat "$WORK/monitor.err"); the programs said: $(tail -n5 "$WORK/program.log")"
    read -r WATCHED_MS WATCHED_MORE < <(sed -n 2p "$WORK/monitor.out")
}

program_pid() { cut -d' ' -f1 "$START"; }

# helper_of PID: the PID of the program's restore helper once it waits for
# its job (blocked in read(2) on its standard input), or nothing.
helper_of() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        [ "$(cut -d' ' -f1-2 /proc/"$child"/syscall 2>/dev/null)" = "0 0x0" ] && echo "$child" && return 0
    done
    return 0
}

# settled PROGRAM PID: waits until the program has done what it does after
# its first frame (the tool: its restore helper waits for a job, its dialog
# is made) and is idle.
settled() {
    if [ "$1" = tool ]; then
        for _ in $(seq 600); do
            [ -n "$(helper_of "$2")" ] && break
            sleep 0.05
        done
        [ -n "$(helper_of "$2")" ] || fail "the tool started no restore helper ahead"
    fi
    wait_idle "$2"
}

# first_frame PROGRAM: sets FRAME_MS (exec -> first pixels), FRAME_CPU_MS
# (the CPU time the program used for it) and IDLE_PEAK_KIB, the peak memory
# once it has settled.
first_frame() {
    export DISPLAY=$WM_DISPLAY
    sleep 0.1 # the last program's D-Bus session may still be on its way out
    watch "$(title_of "$1")" "$START"
    local command
    mapfile -t command < <(command_of "$1")
    launch "${command[@]}"
    watched
    FRAME_MS=$WATCHED_MS FRAME_CPU_MS=$WATCHED_MORE
    local pid
    pid=$(program_pid)
    settled "$1" "$pid"
    IDLE_PEAK_KIB=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$LAUNCHER" 2>/dev/null || true
}

# frame_peak PROGRAM: sets FRAME_PEAK_KIB, the peak memory of the program when
# its first frame has gone to the X server (gdb stops it as its first
# QBackingStore::flush returns: before anything the tool does after its
# first frame).
frame_peak() {
    export DISPLAY=$WM_DISPLAY
    sleep 0.1
    rm -f "$PEAK"
    local command
    mapfile -t command < <(command_of "$1")
    PEAK_FILE=$PEAK launch gdb -q -batch -x "$root/bench/first-frame-peak.py" --args "${command[@]}"
    wait "$LAUNCHER" 2>/dev/null || true
    [ -s "$PEAK" ] || fail "no peak at the first frame: $(tail -n5 "$WORK/program.log")"
    FRAME_PEAK_KIB=$(cat "$PEAK")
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

# start_for_enter PROGRAM [WRAPPER...]: starts the tool or a floor with a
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
    settled "$1" "$(program_pid)"
    watch --key 0xff0d Information # XK_Return
    watched
    DIALOG_MS=$WATCHED_MS
    after_enter
}

# key_to_helper: sets HELPER_MS, from Enter on "Restore Files" (the key sent)
# to the moment the tool's restore helper, started ahead, returns from its
# read of the job: the first instruction it runs for the click. strace is
# attached to the helper alone, so the window runs untraced; its clock
# (-ttt, the read's start, plus -T, its length) is the same as the monitor's.
key_to_helper() {
    export DISPLAY=$WM_DISPLAY
    start_for_enter tool
    focus_for_enter
    local pid helper trace="$WORK/helper.trace"
    pid=$(program_pid)
    settled tool "$pid"
    helper=$(helper_of "$pid")
    rm -f "$trace"
    strace -qq -ttt -T -e trace=read -o "$trace" -p "$helper" &
    local tracer=$!
    for _ in $(seq 200); do
        [ "$(awk '/^TracerPid/ {print $2}' /proc/"$helper"/status)" = "$tracer" ] && break
        sleep 0.01
    done
    watch --key 0xff0d Information
    watched
    local sent=$WATCHED_MORE
    after_enter
    wait "$tracer" 2>/dev/null || true
    # The first read that returned after the key: the start of the job's frame.
    HELPER_MS=$(awk -v sent="$sent" '{
            gsub(/[<>]/, "", $NF); end = $1 + $NF
            if (end > sent) { printf "%.2f\n", (end - sent) * 1000; exit }
        }' "$trace")
    [ -n "$HELPER_MS" ] || fail "the helper read no job after the key: $(cat "$trace")"
}

# key_to_chooser: sets CHOOSER_MS, from Enter on "Restore Files" with no
# WINEPREFIX to the first pixels of the chooser, the search included; and
# SEARCH_HWM_KIB, the search helper's peak memory.
key_to_chooser() {
    export DISPLAY=$WM_DISPLAY
    local prefix=$WINEPREFIX
    unset WINEPREFIX
    HOME=$SEARCH_HOME launch "$tool"
    export WINEPREFIX=$prefix
    focus_for_enter
    local pid
    pid=$(program_pid)
    settled tool "$pid"
    watch --key 0xff0d "Choose Installation"
    watched
    CHOOSER_MS=$WATCHED_MS
    kill "$pid"
    wait "$LAUNCHER" 2>/dev/null || true
}

# helper_waiting KIND: starts the helper KIND (restore, search) as the program
# does, with a shared block and a job pipe that stays silent, until it waits
# for its job; sets WAIT_CPU_MS (the CPU time it took to get there: what its
# start costs a click that starts it), WAIT_RSS_KIB and WAIT_PSS_KIB (what it
# holds while it waits: what starting it ahead keeps in memory).
helper_waiting() {
    local shared="$WORK/shared-block" jobs="$WORK/jobs" helper
    rm -f "$jobs"
    mkfifo "$jobs"
    truncate -s 1M "$shared"
    "$bin/libexec/quorvale-dos-repair/$1" --parent=$$ <"$jobs" >/dev/null 3<>"$shared" &
    helper=$!
    exec {JOBS_FD}>"$jobs" # opened after the helper, which waits for a writer
    for _ in $(seq 1000); do
        [ "$(cut -d' ' -f1-2 /proc/"$helper"/syscall 2>/dev/null)" = "0 0x0" ] && break
        sleep 0.005
    done
    [ "$(cut -d' ' -f1-2 /proc/"$helper"/syscall 2>/dev/null)" = "0 0x0" ] ||
        fail "the $1 helper never waited for its job"
    WAIT_CPU_MS=$(awk '{printf "%.2f", $1 / 1e6}' /proc/"$helper"/schedstat)
    WAIT_RSS_KIB=$(awk '/^VmRSS/ {print $2}' /proc/"$helper"/status)
    WAIT_PSS_KIB=$(awk '/^Pss:/ {print $2}' /proc/"$helper"/smaps_rollup)
    exec {JOBS_FD}>&- # end of its input: it leaves
    wait "$helper" || true
    rm -f "$jobs" "$shared"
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
# painted, focused as for Enter and idle; sets COUNT_FIRST (exec -> first
# frame flushed), COUNT_FIRST_FC (of which inside fontconfig's FcInit),
# COUNT_IDLE (exec -> idle) and COUNT_START_CHILDREN (what the processes it
# started meanwhile ran: the tool's restore helper, started ahead).
count_start() {
    export DISPLAY=$2
    CG_DIR="$WORK/callgrind"
    rm -rf "$CG_DIR"
    mkdir -p "$CG_DIR"
    local under=("${CALLGRIND[@]}" --callgrind-out-file="$CG_DIR/%p") command child
    watch "$(title_of "$1")" "$START"
    if [ "$1" = handwritten ] || [ "$1" = empty ]; then
        mapfile -t command < <(command_of "$1")
        launch "${under[@]}" "${command[@]}"
    else
        start_for_enter "$1" "${under[@]}"
    fi
    watched
    focus_for_enter
    CG_PID=$(program_pid)
    cg_idle_dump "$CG_PID"
    CG_PART=$(cg_last_part "$CG_DIR" "$CG_PID")
    # The helpers started ahead: counted up to now, then idle, waiting for a job.
    mapfile -t CG_EARLY_CHILDREN < <(cat /proc/"$CG_PID"/task/*/children 2>/dev/null | tr ' ' '\n' | sed '/^$/d')
    for child in "${CG_EARLY_CHILDREN[@]}"; do cg_idle_dump "$child"; done
    local flush
    flush=$(cg_first_flush_part "$CG_DIR" "$CG_PID" 1)
    COUNT_FIRST=$(cg_first_frame "$CG_DIR" "$CG_PID" 1)
    COUNT_FIRST_FC=$(cg_inclusive "$CG_DIR" "$CG_PID" 1 "${flush:-0}" "FcInit [")
    COUNT_IDLE=$(cg_sum_parts "$CG_DIR" "$CG_PID" 1 "$CG_PART")
    COUNT_START_CHILDREN=$(cg_children_own "$CG_DIR" "${CG_EARLY_CHILDREN[@]}")
}

# count_enter PROGRAM DISPLAY: after count_start, Enter -> the dialog shown
# and the program idle again; sets COUNT_CLICK (the window's process) and
# COUNT_CLICK_CHILDREN (what its helpers ran for the click: the restore
# helper's job).
count_enter() {
    count_start "$@"
    "$bin/bench/first-damage" --key 0xff0d Information >/dev/null ||
        fail "no dialog under callgrind: $(tail -n5 "$WORK/program.log")"
    cg_idle_dump "$CG_PID"
    local last child early=0 late=0
    last=$(cg_last_part "$CG_DIR" "$CG_PID")
    COUNT_CLICK=$(cg_sum_parts "$CG_DIR" "$CG_PID" $((CG_PART + 1)) "$last")
    # Callgrind slows the copy past the busy pointer's delay, which the copy
    # does not reach at full speed: what showing the pointer cost is told apart.
    COUNT_CLICK_POINTER=$(cg_inclusive "$CG_DIR" "$CG_PID" $((CG_PART + 1)) "$last" \
        "QGuiApplication::setOverrideCursor(")
    after_enter
    # The helpers' counts end when they do: the early ones' counts from their
    # idle dump on, and all of any started meanwhile.
    for child in "${CG_EARLY_CHILDREN[@]}"; do
        early=$((early + $(cg_parts "$CG_DIR" "$child" | awk '$1 >= 2 {n += $2} END {print n + 0}')))
    done
    for child in $(comm -13 <(printf '%s\n' "${CG_EARLY_CHILDREN[@]}" | sort) \
        <(cg_children "$CG_DIR" "$CG_PID" | sort)); do
        late=$((late + $(cg_children_own "$CG_DIR" "$child")))
    done
    COUNT_CLICK_CHILDREN=$((early + late))
}

count_and_close() {
    count_start "$@"
    kill "$CG_PID"
    wait "$LAUNCHER" 2>/dev/null || true
}

declare -A frames cpus idle_peaks frame_peaks dialogs counts
names=(tool handwritten empty xft)
enter_cases=("tool $WM_DISPLAY wm" "floor $WM_DISPLAY wm" "qt $WM_DISPLAY wm"
    "tool $BARE_DISPLAY bare" "floor $BARE_DISPLAY bare" "qt $BARE_DISPLAY bare")
copies="" helpers="" choosers="" loads=""
for run in $(seq 0 "$runs"); do
    loads+="$(cut -d' ' -f1 /proc/loadavg) "
    for k in "${!names[@]}"; do
        i=$(((k + run) % ${#names[@]})) # each program in each place of the order in turn
        first_frame "${names[$i]}"
        [ "$run" = 0 ] && continue # warm-up: caches, fonts
        frames[${names[$i]}]+="$FRAME_MS " cpus[${names[$i]}]+="$FRAME_CPU_MS "
        idle_peaks[${names[$i]}]+="$IDLE_PEAK_KIB "
    done
    for program in tool handwritten; do
        frame_peak "$program"
        [ "$run" = 0 ] || frame_peaks[$program]+="$FRAME_PEAK_KIB "
    done
    for k in "${!enter_cases[@]}"; do
        read -r program display where <<<"${enter_cases[$(((k + run) % ${#enter_cases[@]}))]}"
        key_to_dialog "$program" "$display"
        [ "$run" = 0 ] || dialogs[$program-$where]+="$DIALOG_MS "
    done
    key_to_helper
    key_to_chooser
    copy_and_sync
    [ "$run" = 0 ] && continue
    helpers+="$HELPER_MS " choosers+="$CHOOSER_MS " copies+="$COPY_MS "
done

declare -A waiting
for run in $(seq 1 "$count_runs"); do
    for kind in restore search; do
        helper_waiting "$kind"
        waiting[cpu-$kind]+="$WAIT_CPU_MS " waiting[rss-$kind]+="$WAIT_RSS_KIB "
        waiting[pss-$kind]+="$WAIT_PSS_KIB "
    done
    count_and_close handwritten "$WM_DISPLAY"
    counts[first-handwritten]+="$COUNT_FIRST " counts[first-fc-handwritten]+="$COUNT_FIRST_FC "
    counts[idle-handwritten]+="$COUNT_IDLE "
    counts[start-children-handwritten]+="$COUNT_START_CHILDREN "
    for where in wm bare; do
        display=$WM_DISPLAY
        [ $where = wm ] || display=$BARE_DISPLAY
        for program in tool floor qt; do
            count_enter "$program" "$display"
            counts[click-$program-$where]+="$COUNT_CLICK "
            counts[click-children-$program-$where]+="$COUNT_CLICK_CHILDREN "
            counts[click-pointer-$program-$where]+="$COUNT_CLICK_POINTER "
            [ "$program-$where" = tool-wm ] || continue
            counts[first-tool]+="$COUNT_FIRST " counts[first-fc-tool]+="$COUNT_FIRST_FC "
            counts[idle-tool]+="$COUNT_IDLE "
            counts[start-children-tool]+="$COUNT_START_CHILDREN "
        done
    done
done

# With no count runs (COUNT-RUNS 0) the instruction columns stay empty.
for key in first first-fc idle start-children; do
    counts[$key-tool]+="" counts[$key-handwritten]+=""
done
for where in wm bare; do
    for program in tool floor qt; do
        counts[click-$program-$where]+="" counts[click-children-$program-$where]+=""
        counts[click-pointer-$program-$where]+=""
    done
done
waiting[cpu-restore]+="" waiting[rss-restore]+="" waiting[pss-restore]+=""
waiting[cpu-search]+="" waiting[rss-search]+="" waiting[pss-search]+=""

values() { tr ' ' '\n' | sed '/^$/d'; }
median() { values | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
# p95: the 95th percentile, nearest rank.
p95() { values | sort -g | awk '{v[NR]=$1} END {r=int(0.95*NR); if (r<0.95*NR) r++; print v[r]}'; }
# ratios A-FIGURES B-FIGURES: each round's ratio, so that a round slowed by
# the rest of the machine slows both sides of its ratio.
ratios() { paste -d ' ' <(values <<<"$1") <(values <<<"$2") | awk '$2 > 0 {printf "%s ", $1 / $2}'; }
# sums A-FIGURES B-FIGURES and differences: each round's.
sums() { paste -d ' ' <(values <<<"$1") <(values <<<"$2") | awk '{printf "%s ", $1 + $2}'; }
differences() { paste -d ' ' <(values <<<"$1") <(values <<<"$2") | awk '{printf "%s ", $1 - $2}'; }
fixed() { xargs printf "%.${1}f"; }
millions() { awk '{printf "%.2f", $1 / 1e6}'; }
row() { local IFS='|'; printf '|%s|\n' "$*" | sed 's/|/ | /g; s/^ //; s/ $//'; }
# compare WHAT TOOL-FIGURES BASELINE-FIGURES AIM
compare() {
    row "$1" "$(median <<<"$2")" "$(median <<<"$3")" "$(ratios "$2" "$3" | median | fixed 3)" "$4"
}
# compare_counts WHAT TOOL-COUNTS BASELINE-COUNTS AIM: in millions of instructions.
compare_counts() {
    row "$1" "$(median <<<"$2" | millions)" "$(median <<<"$3" | millions)" \
        "$(ratios "$2" "$3" | median | fixed 3)" "$4"
}

echo
echo "$(nproc) cores, load $(median <<<"$loads") (median at the rounds' starts; highest" \
    "$(values <<<"$loads" | sort -g | tail -n1)), $(date -u +%Y-%m-%d); wall times: medians of" \
    "$runs rounds; instructions (callgrind): medians of $count_runs."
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
    "${counts[first-tool]}" "${counts[first-handwritten]}" ""
row "of which in fontconfig's FcInit (M instructions)" \
    "$(median <<<"${counts[first-fc-tool]}" | millions)" \
    "$(median <<<"${counts[first-fc-handwritten]}" | millions)" "" ""
compare_counts "exec → first frame outside FcInit (M instructions), same" \
    "$(differences "${counts[first-tool]}" "${counts[first-fc-tool]}")" \
    "$(differences "${counts[first-handwritten]}" "${counts[first-fc-handwritten]}")" "≤ 1.03"
compare_counts "exec → idle, first frame shown, work ahead done (M instructions), same" \
    "${counts[idle-tool]}" "${counts[idle-handwritten]}" ""
row "processes started until then (M instructions): the restore helper" \
    "$(median <<<"${counts[start-children-tool]}" | millions)" \
    "$(median <<<"${counts[start-children-handwritten]}" | millions)" "" ""
compare "peak memory at the first frame (KiB) vs the same window written in Qt" \
    "${frame_peaks[tool]}" "${frame_peaks[handwritten]}" "≤ 1.02"
compare "peak memory once the work ahead is done (KiB), same" \
    "${idle_peaks[tool]}" "${idle_peaks[handwritten]}" "≤ 1.05"
compare "peak memory once the work ahead is done (KiB) vs an empty Qt window" \
    "${idle_peaks[tool]}" "${idle_peaks[empty]}" ""
compare "peak memory once the work ahead is done (KiB) vs an Xlib/Xft client" \
    "${idle_peaks[tool]}" "${idle_peaks[xft]}" ""

echo
echo "Enter on \"Restore Files\" → \"Information\" painted (ms: median and 95th percentile of" \
    "the rounds; instructions: Enter → the dialog shown and the program idle, its helpers'" \
    "work for the click included), against the raw Xlib/Xft floor and the Qt middle floor:"
echo
row "window manager" "tool (ms)" "raw floor (ms)" "ratio" "ratio p95" "aim" \
    "Qt floor (ms)" "ratio" "ratio p95" "aim" "tool p95 (ms)" \
    "tool (M instr.)" "raw floor (M instr.)" "Qt floor (M instr.)"
row "---" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:" "---:"
for where in wm bare; do
    tool_ms=${dialogs[tool-$where]} floor_ms=${dialogs[floor-$where]} qt_ms=${dialogs[qt-$where]}
    label=metacity aim="≤ 1.5"
    [ $where = wm ] || label=none aim="≤ 2.5"
    in_of() {
        differences "$(sums "${counts[click-$1-$where]}" "${counts[click-children-$1-$where]}")" \
            "${counts[click-pointer-$1-$where]}"
    }
    row "$label" "$(median <<<"$tool_ms")" "$(median <<<"$floor_ms")" \
        "$(ratios "$tool_ms" "$floor_ms" | median | fixed 2)" \
        "$(ratios "$tool_ms" "$floor_ms" | p95 | fixed 2)" "$aim, p95 ≤ 4" \
        "$(median <<<"$qt_ms")" "$(ratios "$tool_ms" "$qt_ms" | median | fixed 2)" \
        "$(ratios "$tool_ms" "$qt_ms" | p95 | fixed 2)" "≤ 1.2" "$(p95 <<<"$tool_ms")" \
        "$(in_of tool | median | millions)" "$(in_of floor | median | millions)" \
        "$(in_of qt | median | millions)"
done
row "reference: \`cp\` + \`sync\` of the same file, timed by the shell" "" \
    "$(median <<<"$copies")" "" "" "" "" "" "" "" "" "" "" ""
echo
for where in wm bare; do
    label="with metacity"
    [ $where = wm ] || label="with no window manager"
    echo "Of the tool's instructions from Enter $label: the restore helper's job" \
        "$(median <<<"${counts[click-children-tool-$where]}" | millions) M; not counted above, the busy" \
        "pointer, $(median <<<"${counts[click-pointer-tool-$where]}" | millions) M (shown when callgrind" \
        "makes the copy outlast the pointer's delay, which it does not reach at full speed)."
done
echo
echo "Enter → the restore helper returns from its read of the job (ms, strace attached to the" \
    "helper alone, from the moment the key was sent through XTEST):" \
    "median $(median <<<"$helpers"), p95 $(p95 <<<"$helpers"); aim ≤ 3."
echo
echo "Enter on \"Restore Files\" with no WINEPREFIX → \"Choose Installation\" painted, the search" \
    "helper started on the click and its search of a home with two installations included" \
    "(ms): median $(median <<<"$choosers"), p95 $(p95 <<<"$choosers")."
echo
echo "Each helper from its start to waiting for its job (medians of $count_runs): what a click" \
    "that starts it pays, and what starting it ahead keeps while the window is idle:"
echo
row "helper" "CPU to wait for its job (ms)" "resident (KiB)" "proportional share (PSS, KiB)"
row "---" "---:" "---:" "---:"
for kind in restore search; do
    row "$kind" "$(median <<<"${waiting[cpu-$kind]}")" "$(median <<<"${waiting[rss-$kind]}")" \
        "$(median <<<"${waiting[pss-$kind]}")"
done
