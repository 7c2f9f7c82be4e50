#!/usr/bin/env bash
# The search meets a folder on a mount that never answers (a real stall: its
# look waits in the kernel for an answer that never comes). The window keeps
# answering, and "Quit" ends the program without waiting for the search (its
# process still waits once the program has ended), with nothing changed; so
# does closing the window.
# Usage: search-stalled.sh PROGRAM STALLFS
source "$(dirname "$0")/lib.sh" "$1"
stallfs=${2:-}
[ -x "$stallfs" ] && [ -e /dev/fuse ] || {
    echo "SKIP: no FUSE here to make a mount that stalls"
    exit 77
}
start_x
make_prefix
export HOME="$WORK/home"
mkdir -p "$HOME/Games" "$WORK/backing/x"
mv "$WINEPREFIX" "$HOME/Games/quorvale"
unset WINEPREFIX

stall_pid=""
mount_point=""
# Killing the daemon ends every wait on it; then the mount can go.
stop_stall() {
    [ -z "$stall_pid" ] || kill -KILL "$stall_pid" 2>/dev/null || true
    [ -z "$mount_point" ] || fusermount3 -u -z "$mount_point" 2>/dev/null || true
    stall_pid=""
}
trap 'stop_stall; cleanup' EXIT

# start_stall NAME: a fresh mount whose folder x never answers, linked as
# ~/Games/stalled-1 to -8 (searched after the installation, so the search has
# found it when it stalls). The search passes over a place once it has waited
# 2 seconds on it and goes on to the next, which stalls too: the program is
# still searching however long the test takes to act, up to 16 seconds.
start_stall() {
    mount_point="$WORK/$1"
    mkdir -p "$mount_point"
    "$stallfs" "$WORK/backing" "$mount_point" /x >"$WORK/stallfs.log" 2>&1 &
    stall_pid=$!
    wait_until "the mount of stallfs" grep -q " $mount_point " /proc/self/mountinfo
    rm -f "$HOME"/Games/stalled-*
    for n in $(seq 8); do ln -s "$mount_point/x/$n" "$HOME/Games/stalled-$n"; done
}

state() { (cd "$HOME" && find . -path './Games/stalled-*' -prune -o -printf '%p %y %m %s %T@\n' | sort); }
# waiting_in_kernel PID: the process waits for the FUSE daemon's answer.
waiting_in_kernel() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = request_wait_answer ]; }
# stuck_child PID: prints the child of PID that waits for the daemon's answer.
stuck_child() {
    local child
    for child in $(pgrep -P "$1" || true); do
        waiting_in_kernel "$child" && echo "$child" && return 0
    done
    return 1
}

# stop_during_search quit|close: starts the program, presses "Restore Files",
# waits until the search's process waits in the kernel on the stalled folder,
# presses "Quit" with the keyboard or has the window manager close the window,
# and expects the program to end with exit status 0 while its search process
# still waits (so it did not wait for it), and nothing changed.
stop_during_search() {
    local window stuck before
    before=$(state)
    start_program
    window=$(wait_window "$MAIN_TITLE")
    press "$window" Return
    wait_until "the search's wait on the stalled folder" stuck_child "$PROGRAM_PID" >/dev/null
    stuck=$(stuck_child "$PROGRAM_PID")
    case $1 in
    quit) press "$window" Tab space ;;
    close) wmctrl -i -c "$window" ;;
    esac
    expect_exit 0
    waiting_in_kernel "$stuck" ||
        fail "the search's process was not still waiting when the program ended"
    grep -qF "search stopped: the window was closed; nothing changed" "$WORK/program.log" ||
        fail "no line for the stop: $(cat "$WORK/program.log")"
    [ "$(state)" = "$before" ] || fail "the home folder changed"
    echo "$1: the program ended, its search still waiting"
}

start_stall mount-quit
stop_during_search quit
stop_stall
start_stall mount-close
stop_during_search close
echo "PASS"
