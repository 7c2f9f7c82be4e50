# Shared by the end-to-end tests: a private X server with a window manager, a
# temporary Windows installation, and the real program under test.
# Usage: source lib.sh PROGRAM
set -euo pipefail

PROGRAM=$1
# The installations searched are those below the test's own home folder.
unset XDG_DATA_HOME XDG_CONFIG_HOME
# No session bus but the test's own, where it starts one (accessibility.sh):
# without one, a client would have D-Bus start one for the X display, which
# outlives the test and writes into the home folder.
[ -n "${QDR_PRIVATE_BUS:-}" ] || export DBUS_SESSION_BUS_ADDRESS=disabled:
MAIN_TITLE="Quorvale 16Bit DOS Subsystem Repair Tool"
WORK=$(mktemp -d)
# What restores keep for an undo goes to the test's folder, not the home of
# whoever runs the tests.
export XDG_STATE_HOME="$WORK/state"
PIDS=()
AT_EXIT=() # commands run on the way out, once the processes in PIDS have ended
POLL=${POLL:-0.1} # seconds between looks for a window or an exit
# Seconds an awaited event (a window, an exit, a mount) may take before the
# test gives up on it. Only a failing test waits that long; on a busy machine
# a window can take many seconds to appear.
export PATIENCE=${PATIENCE:-30}

cleanup() {
    local pid command
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    for command in "${AT_EXIT[@]}"; do eval "$command" || true; done
    wait 2>/dev/null || true
    chmod -R u+w "$WORK" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
# A signal ends the test through its EXIT trap, which cleans up.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# start_xvfb VAR NAME [DPI]: an Xvfb of its own on a free display, which it
# puts in VAR (":N"); its log is $WORK/NAME-xvfb.log. Its screen is
# XVFB_SCREEN pixels (WIDTHxHEIGHT), 1280x1024 unless set.
start_xvfb() {
    local var=$1 name=$2 dpi=${3:-96} display=""
    Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024}x24" -dpi "$dpi" -nolisten tcp -noreset \
        3>"$WORK/$name-display" >"$WORK/$name-xvfb.log" 2>&1 &
    PIDS+=($!)
    local deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        display=$(head -n1 "$WORK/$name-display" 2>/dev/null || true)
        [ -n "$display" ] && break
        sleep "$POLL"
    done
    [ -n "$display" ] || fail "Xvfb did not start: $(cat "$WORK/$name-xvfb.log")"
    printf -v "$var" ':%s' "$display"
    echo "Xft.dpi: $dpi" | DISPLAY=":$display" xrdb -merge
}

# start_x [DPI]: Xvfb on a free display with a window manager, so that
# frames, titles and focus behave as on a desktop. Openbox: small, and it
# brings no desktop with it. What the window asks of a window manager is read
# from the window itself (window_hints), not from what one draws: openbox
# draws its buttons whatever a window asks.
start_x() {
    start_xvfb DISPLAY main "${1:-96}"
    export DISPLAY
    ${WM:-openbox --sm-disable} >"$WORK/wm.log" 2>&1 &
    PIDS+=($!)
    local deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep "$POLL"
    done
    fail "the window manager did not start: $(cat "$WORK/wm.log")"
}

# make_prefix: a Windows installation with a repair copy and a damaged
# start-up file.
make_prefix() {
    export WINEPREFIX="$WORK/prefix"
    mkdir -p "$WINEPREFIX/drive_c/windows/system32" "$WINEPREFIX/drive_c/windows/repair"
    printf 'REM repair copy\r\nlh %%SystemRoot%%\\system32\\mscdexnt.exe\r\n' \
        >"$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
    printf 'damaged' >"$WINEPREFIX/drive_c/windows/system32/autoexec.nt"
}

# snapshot: every entry below the prefix with its bytes, mode and, for files,
# times (a folder's time changes when a staged file comes and goes).
snapshot() {
    (cd "$WINEPREFIX" && find . \( -type d -printf '%p d %m\n' \) -o -printf '%p %y %m %s %T@\n' | sort &&
        find . -type f -exec sha256sum {} + | sort)
}

# start_program [PROGRAM]: the program (by default the one under test), its
# standard output and error in $WORK/program.log.
start_program() {
    if [ -n "${GATE_FD:-}" ]; then
        QT_QPA_PLATFORM=xcb "${1:-$PROGRAM}" >"$WORK/program.log" 2>&1 {GATE_FD}>&- &
    else
        QT_QPA_PLATFORM=xcb "${1:-$PROGRAM}" >"$WORK/program.log" 2>&1 &
    fi
    PROGRAM_PID=$!
    PIDS+=("$PROGRAM_PID")
}

# gated_program [FAULT...]: GATED_PROGRAM, a copy of the program laid out as
# installed (bin/, and its helpers where it looks for them from there: it
# goes by /proc/self/exe, so a copy, not a link), whose restore helper is the
# helper's test build (RESTORE_HELPER_WITH_FAULTS, beside SEARCH_HELPER in
# the environment) with its first copy_file_range held at a gate, and FAULT...
# (tests/support/HelperFaults.h) besides. This shell holds the gate, a FIFO, open
# for reading and writing (GATE_FD): the helper's open of it returns at once,
# so it waits in its read, holding the FIFO, until open_gate.
gated_program() {
    local helper=${RESTORE_HELPER_WITH_FAULTS:-} search=${SEARCH_HELPER:-} fault faults=""
    [ -x "$helper" ] && [ -x "$search" ] ||
        fail "a gated restore needs RESTORE_HELPER_WITH_FAULTS and SEARCH_HELPER"
    local helpers
    helpers=$(realpath --relative-to="$(dirname "$PROGRAM")" "$(dirname "$search")")
    local bin="$WORK/installed/bin"
    mkdir -p "$bin/$helpers"
    cp "$PROGRAM" "$bin/"
    cp "$search" "$bin/$helpers/search"
    GATE="$WORK/gate"
    [ -p "$GATE" ] || mkfifo "$GATE"
    for fault in "gate=copy_file_range:$GATE" "$@"; do
        faults+=" $(printf '%q' "--fault=$fault")"
    done
    printf '#!/bin/sh\nexec %q%s "$@"\n' "$helper" "$faults" >"$bin/$helpers/restore"
    chmod +x "$bin/$helpers/restore"
    [ -n "${GATE_FD:-}" ] || exec {GATE_FD}<>"$GATE"
    GATED_PROGRAM="$bin/$(basename "$PROGRAM")"
}

# helper_at_gate: the PID of the program's restore helper once it waits at
# the gate (it holds the FIFO open).
helper_at_gate() {
    local pid deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        for pid in $(pgrep -P "$PROGRAM_PID" || true); do
            if [ -n "$(find "/proc/$pid/fd" -lname "$GATE" -print -quit 2>/dev/null)" ]; then
                echo "$pid"
                return 0
            fi
        done
        sleep "$POLL"
    done
    fail "the restore helper did not reach the gate: $(cat "$WORK/program.log")"
}

# open_gate: lets the helper waiting at the gate go on.
open_gate() {
    printf g >&"$GATE_FD"
}

# wait_until WHAT COMMAND...: waits until COMMAND succeeds; fails, saying
# WHAT did not happen, once PATIENCE has passed.
wait_until() {
    local what=$1 deadline=$((SECONDS + PATIENCE))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "$what did not happen"
        sleep "$POLL"
    done
}

# wait_window TITLE: prints the id of the visible window with that exact title.
wait_window() {
    local id
    local deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && {
            echo "$id"
            return 0
        }
        sleep "$POLL"
    done
    fail "no window titled '$1' appeared"
}

window_gone() {
    ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# press WINDOW KEY...: activates the window, then types the keys into it,
# once the X server's input focus is in it: the server queues the window's
# FocusIn before every key made after that, so the program takes the keys as
# the active window's, however late it reads them.
press() {
    local window=$1
    shift
    if ! xdotool windowactivate --sync "$window" 2>/dev/null; then
        # Without a window manager nothing activates windows: worth a note
        # only where one runs and would not.
        [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]] &&
            echo "note: window $window was not activated; focused instead" >&2
        xdotool windowfocus --sync "$window"
    fi
    local deadline=$((SECONDS + PATIENCE))
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; do
        [ $SECONDS -lt $deadline ] || fail "window $window did not get the input focus"
        sleep "$POLL"
    done
    xdotool key --clearmodifiers "$@"
}

# expect_exit CODE: waits for the program and fails unless it ended with
# CODE. Not to be called in $(...): only this shell can reap the program.
expect_exit() {
    local deadline=$((SECONDS + PATIENCE)) code=0
    while kill -0 "$PROGRAM_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the program did not exit"
        sleep "$POLL"
    done
    wait "$PROGRAM_PID" || code=$?
    [ "$code" = "$1" ] || fail "the program exited with $code, expected $1"
}

# restore_and_confirm: starts the program, presses Enter on "Restore Files",
# confirms the "Information" dialog and expects the program to end with 0.
restore_and_confirm() {
    local window dialog
    start_program
    window=$(wait_window "$MAIN_TITLE")
    press "$window" Return
    dialog=$(wait_window Information)
    press "$dialog" Return
    expect_exit 0
}

# window_hints WINDOW: what the window asks of the window manager: its Motif
# hints, its size hints and its type.
window_hints() {
    xprop -id "$1" _MOTIF_WM_HINTS WM_NORMAL_HINTS _NET_WM_WINDOW_TYPE
}

# within_screen TITLE: fails unless the visible window with that exact title,
# its window manager's frame included, lies within the X screen.
within_screen() {
    local title=$1 id X Y WIDTH HEIGHT SCREEN WINDOW extents
    id=$(wait_window "$title")
    wait_until "the framing of '$title'" eval '[[ $(xprop -id "$id" _NET_FRAME_EXTENTS) == *=* ]]'
    eval "$(xdotool getwindowgeometry --shell "$id")"
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS)
    local left right top bottom screen_width screen_height
    IFS=', ' read -r left right top bottom <<<"${extents#*= }"
    read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    local x=$((X - left)) y=$((Y - top)) width=$((WIDTH + left + right)) height=$((HEIGHT + top + bottom))
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$screen_width" ] &&
        [ $((y + height)) -le "$screen_height" ] ||
        fail "the window '$title' is ${width}x${height} at $x,$y, past the ${screen_width}x${screen_height} screen"
    echo "within the screen: '$title' ${width}x${height} at $x,$y"
}

client_size() {
    xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}
