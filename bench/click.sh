#!/usr/bin/env bash
# Enter on "Restore Files" -> the "Information" dialog's first frame, in
# instructions of the window's process (callgrind), for the tool and the Qt
# middle floor (bench/qt-floor.cpp), with metacity and with no window
# manager: from the button's clicked signal (the key's own handling before
# it is the same in both) to the end of the first QBackingStore::flush after
# it, the dialog's first pixels. Cut at those two calls rather than at the
# program's idle moments, which a loaded machine makes unreliable (a process
# waiting for a processor looks idle). The helpers run natively and are not
# counted (the restore helper's job is 0.07 M instructions). Beside each run,
# the flushes until the program went idle after the dialog: how often a
# window was painted again after the dialog's first frame.
# Usage: bench/click.sh [RUNS]   (default 3; figures are medians)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-3}

# shellcheck source=bench/lib.sh
source bench/lib.sh
bench_build quorvale-dos-repair restore-helper search-helper qt-floor pidfd-for-valgrind
# shellcheck source=tests/e2e/lib.sh
source tests/e2e/lib.sh "$tool"
# shellcheck source=bench/callgrind.sh
source bench/callgrind.sh
WM="metacity --sm-disable" start_x
WM_DISPLAY=$DISPLAY
start_xvfb BARE_DISPLAY bare
make_prefix
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
system="$WINEPREFIX/drive_c/windows/system32"
startup="$system/autoexec.nt"
export PATIENCE=600

# one PROGRAM DISPLAY: sets CLICK (instructions from clicked to the first flush after it).
one() {
    export DISPLAY=$2
    chmod u+w "$startup"
    printf 'damaged' >"$startup"
    local dir="$WORK/callgrind" command
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$1" = tool ]; then command=("$tool"); else
        command=("$bin/bench/qt-floor" "$repair" "$system" autoexec.nt)
    fi
    QT_QPA_PLATFORM=xcb dbus-run-session -- env "LD_PRELOAD=$bin/bench/pidfd-for-valgrind.so" \
        valgrind --tool=callgrind --vgdb=no --dump-before='QAbstractButton::clicked*' \
        --dump-after='QBackingStore::flush*' --callgrind-out-file="$dir/%p" "${command[@]}" \
        >>"$WORK/program.log" 2>&1 &
    local launcher=$! id pid
    PIDS+=("$launcher")
    id=$(wait_window "$MAIN_TITLE")
    pid=$(xdotool getwindowpid "$id" 2>/dev/null || pgrep -n -f "callgrind-out-file=$dir")
    until grep -qs 'QBackingStore::flush' "$dir"/*; do sleep 0.2; done
    wait_idle "$pid"
    press "$id" shift
    xdotool key Return
    press "$(wait_window Information)" Return
    wait "$launcher" || fail "$1 ended with $?"
    read -r CLICK FLUSHES < <(cat "$dir"/* | awk '/^part:/ {part = $2} /^desc: Trigger:/ {t = $0}
            /^totals:/ {print part, $2, t}' | sort -n | awk '
        /QAbstractButton::clicked/ && !started {started = 1; next}
        started && !flushed {n += $2; if (/QBackingStore::flush/) flushed = 1; next}
        flushed && /QBackingStore::flush/ {more++}
        END {print n + 0, more + 0}')
}

values() { tr ' ' '\n' | sed '/^$/d'; }
median() { values | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
row() { local IFS='|'; printf '|%s|\n' "$*" | sed 's/|/ | /g; s/^ //; s/ $//'; }

declare -A clicks flushes
for _ in $(seq "$runs"); do
    for display in "$WM_DISPLAY" "$BARE_DISPLAY"; do
        for program in tool qt; do
            one "$program" "$display"
            clicks[$program-$display]+="$CLICK " flushes[$program-$display]+="$FLUSHES "
        done
    done
done

echo
echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%d); Enter → the dialog's first" \
    "frame, the window's process, from clicked to the first flush after it (M instructions," \
    "medians of $runs; each run's in brackets), and the flushes after it until the program ended:"
echo
row "window manager" "tool" "Qt middle floor" "ratio" "aim" "flushes after: tool" "Qt floor"
row "---" "---:" "---:" "---:" "---:" "---:" "---:"
for display in "$WM_DISPLAY" "$BARE_DISPLAY"; do
    label=metacity
    [ "$display" = "$WM_DISPLAY" ] || label=none
    t=$(median <<<"${clicks[tool-$display]}") q=$(median <<<"${clicks[qt-$display]}")
    row "$label" "$(awk -v n="$t" 'BEGIN {printf "%.2f", n / 1e6}') (${clicks[tool-$display]% })" \
        "$(awk -v n="$q" 'BEGIN {printf "%.2f", n / 1e6}') (${clicks[qt-$display]% })" \
        "$(awk -v a="$t" -v b="$q" 'BEGIN {printf "%.2f", a / b}')" "< 1" \
        "${flushes[tool-$display]% }" "${flushes[qt-$display]% }"
done
