#!/usr/bin/env bash
# The X replies each program waits for between Enter on "Restore Files" and
# the first pixels of its "Information" dialog (the first DAMAGE event on it,
# bench/first-damage.c): the tool, the Qt middle floor (bench/qt-floor.cpp)
# and the raw floor (bench/xft-window.c), with metacity and with no window
# manager. Each program runs with bench/round-trips/xcb-waits.c preloaded,
# which writes every wait for a reply (xcb_wait_for_reply, which Xlib's
# replies use too) with its time and its callers; the waits that began
# between the key and the first pixels are counted, and the tool's are listed
# by the Qt function that asked.
# Usage: bench/round-trips.sh [RUNS]   (default 3; counts are medians)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-3}
LC_NUMERIC=C

# shellcheck source=bench/lib.sh
source bench/lib.sh
bench_build quorvale-dos-repair restore-helper search-helper qt-floor xft-window first-damage \
    xcb-waits
waits_lib="$bin/bench/xcb-waits.so"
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
START="$WORK/start"
WAITS="$WORK/waits"

command_of() {
    case $1 in
    tool) echo "$tool" ;;
    floor) printf '%s\n' "$bin/bench/xft-window" "$repair" "$system" autoexec.nt ;;
    qt) printf '%s\n' "$bin/bench/qt-floor" "$repair" "$system" autoexec.nt ;;
    esac
}

# one PROGRAM DISPLAY: sets WAITED (the replies waited for from the key to the dialog's first
# pixels) and keeps their callers in $WORK/callers-PROGRAM-DISPLAY.
one() {
    export DISPLAY=$2
    chmod u+w "$startup"
    printf 'damaged' >"$startup"
    rm -f "$START" "$WAITS"
    local command
    mapfile -t command < <(command_of "$1")
    # shellcheck disable=SC2016 # expanded by the inner shell
    QT_QPA_PLATFORM=xcb dbus-run-session -- bash -c \
        'printf "%s %s\n" "$$" "$EPOCHREALTIME" >"$0" && exec env LD_PRELOAD="$1" XCB_WAITS_LOG="$2" "${@:3}"' \
        "$START" "$waits_lib" "$WAITS" "${command[@]}" >>"$WORK/program.log" 2>&1 &
    local launcher=$!
    PIDS+=("$launcher")
    local id pid
    id=$(wait_window "$MAIN_TITLE")
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    xdotool key shift
    pid=$(cut -d' ' -f1 "$START")
    wait_idle "$pid"
    local ms sent
    "$bin/bench/first-damage" --key 0xff0d Information >"$WORK/monitor.out" ||
        fail "no dialog: $(tail -n5 "$WORK/program.log")"
    read -r ms sent < <(sed -n 2p "$WORK/monitor.out")
    awk -v from="$sent" -v to="$(awk -v s="$sent" -v m="$ms" 'BEGIN {printf "%.6f", s + m / 1000}')" \
        '$1 >= from && $1 <= to' "$WAITS" >"$WORK/callers-$1-$2"
    WAITED=$(wc -l <"$WORK/callers-$1-$2")
    press "$(wait_window Information)" Return
    wait "$launcher" || fail "$1 ended with $?"
}

values() { tr ' ' '\n' | sed '/^$/d'; }
median() { values | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
row() { local IFS='|'; printf '|%s|\n' "$*" | sed 's/|/ | /g; s/^ //; s/ $//'; }

declare -A waited
for _ in $(seq "$runs"); do
    for display in "$WM_DISPLAY" "$BARE_DISPLAY"; do
        for program in tool qt floor; do
            one "$program" "$display"
            waited[$program-$display]+="$WAITED "
        done
    done
done

echo
echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%d); X replies waited for from Enter" \
    "to the dialog's first pixels, medians of $runs:"
echo
row "window manager" "tool" "Qt middle floor" "raw floor"
row "---" "---:" "---:" "---:"
for display in "$WM_DISPLAY" "$BARE_DISPLAY"; do
    label=metacity
    [ "$display" = "$WM_DISPLAY" ] || label=none
    row "$label" "$(median <<<"${waited[tool-$display]}")" "$(median <<<"${waited[qt-$display]}")" \
        "$(median <<<"${waited[floor-$display]}")"
done
for display in "$WM_DISPLAY" "$BARE_DISPLAY"; do
    echo
    echo "The tool's waits in the last run on $display (the first two frames of Qt or the program that asked):"
    # Each caller as its library and function: "libQt6XcbQpa.so.6 _ZN...".
    awk '{line = ""; n = 0
          for (i = 3; i <= NF && n < 3; ++i) {
              if ($i ~ /^\[/ || $i ~ /libxcb[.-]|libX11/) continue
              library = $i; sub(/\(.*/, "", library); sub(/.*\//, "", library)
              name = $i; sub(/^[^(]*\(/, "", name); sub(/\+0x.*/, "", name)
              line = line (n ? " < " : "") library ":" name; ++n
          }
          print line}' "$WORK/callers-tool-$display" | c++filt | sed 's/([^()]*)//g' | sort | uniq -c | sort -rn
done
