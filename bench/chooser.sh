#!/usr/bin/env bash
# The chooser's first frame with 10 and 1,000 installations in ~/Games (no
# WINEPREFIX): Enter on "Restore Files" -> "Choose Installation" first drawn,
# the search helper's whole search included. Two figures of the window's
# process alone: its CPU time from the key to the chooser's first pixels (all
# its threads, from /proc, uninstrumented; medians of RUNS after a warm-up),
# and its instructions from the key to the end of the chooser's first
# QBackingStore::flush (callgrind, which the load does not move; medians of
# COUNT-RUNS). Metacity as the window manager, as in bench/run.sh.
# Usage: bench/chooser.sh [RUNS] [COUNT-RUNS]   (default 11 and 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-11}
count_runs=${2:-3}

# shellcheck source=bench/lib.sh
source bench/lib.sh
bench_build quorvale-dos-repair search-helper restore-helper first-damage pidfd-for-valgrind
# shellcheck source=tests/e2e/lib.sh
source tests/e2e/lib.sh "$tool"
# shellcheck source=bench/callgrind.sh
source bench/callgrind.sh
WM="metacity --sm-disable" start_x
unset WINEPREFIX
START="$WORK/start"

# launch HOME [WRAPPER...]: the tool in a D-Bus session of its own, its PID in $START.
launch() {
    local home=$1
    shift
    rm -f "$START"
    # shellcheck disable=SC2016 # expanded by the inner shell
    HOME=$home QT_QPA_PLATFORM=xcb dbus-run-session -- \
        bash -c 'printf "%s %s\n" "$$" "$EPOCHREALTIME" >"$0" && exec "$@"' "$START" "$@" "$tool" \
        >>"$WORK/program.log" 2>&1 &
    LAUNCHER=$!
    PIDS+=("$LAUNCHER")
}

# ready: waits for the main window, focuses it, types Shift (so that the XTEST keyboard is the
# one in use) and waits until the program and its restore helper started ahead are idle; sets PID.
ready() {
    local id
    id=$(wait_window "$MAIN_TITLE")
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    xdotool key shift
    PID=$(cut -d' ' -f1 "$START")
    wait_idle "$PID"
}

end_program() {
    kill "$PID" 2>/dev/null || true
    wait "$LAUNCHER" 2>/dev/null || true
}

# cpu_to_chooser HOME: sets CHOOSER_CPU_MS and CHOOSER_MS.
cpu_to_chooser() {
    launch "$1"
    ready
    local out
    out=$("$bin/bench/first-damage" --key 0xff0d "Choose Installation" "$PID") ||
        fail "no chooser: $(tail -n5 "$WORK/program.log")"
    read -r CHOOSER_MS _ CHOOSER_CPU_MS < <(sed -n 2p <<<"$out") # after its "ready"
    end_program
}

# count_to_chooser HOME: sets CHOOSER_INSTR, the window's instructions from the key to the chooser
# shown and the program idle again (its first frame and whatever follows it before idle: an upper
# bound of the first frame; a flush of the main window's pressed button comes before the chooser's,
# so the parts cannot be cut at the first flush). Under callgrind the chooser takes longer than
# bench/first-damage.c waits: the key is typed with xdotool and the chooser awaited by its title.
count_to_chooser() {
    local dir="$WORK/callgrind"
    rm -rf "$dir"
    mkdir -p "$dir"
    # The search helper runs natively: under callgrind it would take longer than the program's
    # bound on silence to reach its first look, and the program would give the search up.
    launch "$1" "${CALLGRIND[@]}" --trace-children=no --callgrind-out-file="$dir/%p"
    PATIENCE=600 ready
    cg_idle_dump "$PID"
    local before
    before=$(cg_last_part "$dir" "$PID")
    xdotool key Return
    PATIENCE=600 wait_window "Choose Installation" >/dev/null
    cg_idle_dump "$PID"
    CHOOSER_INSTR=$(cg_sum_parts "$dir" "$PID" $((before + 1)) "$(cg_last_part "$dir" "$PID")")
    end_program
}

values() { tr ' ' '\n' | sed '/^$/d'; }
median() { values | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
row() { local IFS='|'; printf '|%s|\n' "$*" | sed 's/|/ | /g; s/^ //; s/ $//'; }

declare -A cpu wall instr
loads=""
for count in 10 1000; do
    home="$WORK/home-$count"
    "$root/bench/lay.py" "$home" "$count" --startup damaged
    for run in $(seq 0 "$runs"); do
        loads+="$(cut -d' ' -f1 /proc/loadavg) "
        cpu_to_chooser "$home"
        [ "$run" = 0 ] && continue
        cpu[$count]+="$CHOOSER_CPU_MS " wall[$count]+="$CHOOSER_MS "
    done
    for _ in $(seq "$count_runs"); do
        count_to_chooser "$home"
        instr[$count]+="$CHOOSER_INSTR "
    done
done

echo
echo "$(nproc) cores, load $(median <<<"$loads") (median at the rounds' starts; highest" \
    "$(values <<<"$loads" | sort -g | tail -n1)), $(date -u +%Y-%m-%d); CPU and wall: medians of" \
    "$runs rounds; instructions (callgrind): medians of $count_runs."
echo
row "installations" "window's CPU, Enter → chooser's first pixels (ms)" "aim" \
    "window's instructions, Enter → chooser shown, idle (M)" "aim" "Enter → first pixels, wall (ms)"
row "---:" "---:" "---:" "---:" "---:" "---:"
row 10 "$(median <<<"${cpu[10]}")" "" "$(median <<<"${instr[10]}" | awk '{printf "%.1f", $1 / 1e6}')" \
    "≤ 30" "$(median <<<"${wall[10]}")"
row 1000 "$(median <<<"${cpu[1000]}")" "≤ 100" \
    "$(median <<<"${instr[1000]}" | awk '{printf "%.1f", $1 / 1e6}')" "" "$(median <<<"${wall[1000]}")"
