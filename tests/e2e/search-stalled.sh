#!/usr/bin/env bash
# The search meets a folder on a mount that never answers (a real stall: its
# look waits in the kernel for an answer that never comes). The window keeps answering, and
# "Quit" ends the program at once, without waiting for the search, with
# nothing changed. Usage: search-stalled.sh PROGRAM STALLFS
source "$(dirname "$0")/lib.sh" "$1"
stallfs=${2:-}
[ -x "$stallfs" ] && [ -e /dev/fuse ] || {
    echo "SKIP: no FUSE here to make a mount that stalls"
    exit 77
}
start_x
make_prefix
export HOME="$WORK/home"
mkdir -p "$HOME/Games" "$WORK/backing/x" "$WORK/mnt"
mv "$WINEPREFIX" "$HOME/Games/quorvale"
unset WINEPREFIX

"$stallfs" "$WORK/backing" "$WORK/mnt" /x >"$WORK/stallfs.log" 2>&1 &
stall_pid=$!
# Killing the daemon ends every wait on it; then the mount can go.
trap 'kill -KILL $stall_pid 2>/dev/null; fusermount3 -u -z "$WORK/mnt" 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do grep -q " $WORK/mnt " /proc/self/mountinfo && break; sleep 0.05; done
grep -q " $WORK/mnt " /proc/self/mountinfo || fail "stallfs did not mount: $(cat "$WORK/stallfs.log")"
# Searched after the installation, so the search has found it when it stalls.
ln -s "$WORK/mnt/x" "$HOME/Games/stalled"
state() { (cd "$HOME" && find . -path ./Games/stalled -prune -o -printf '%p %y %m %s %T@\n' | sort); }
before=$(state)
# waiting_in_kernel PID: the process waits for the FUSE daemon's answer.
waiting_in_kernel() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = request_wait_answer ]; }

start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
# The search's process waits in the kernel on the stalled folder.
stuck=""
for _ in $(seq 100); do
    for child in $(pgrep -P "$PROGRAM_PID" || true); do
        waiting_in_kernel "$child" && stuck=$child
    done
    [ -n "$stuck" ] && break
    sleep 0.05
done
[ -n "$stuck" ] || fail "the search never reached the stalled folder"

# Quit, with the keyboard, while the search waits.
press "$window" Tab space
quit_at=$(date +%s%N)
expect_exit 0
took_ms=$((($(date +%s%N) - quit_at) / 1000000))
[ "$took_ms" -lt 1500 ] || fail "the program took $took_ms ms to end after Quit"
waiting_in_kernel "$stuck" ||
    fail "the search's process was not still waiting when the program ended"
grep -qF "search stopped: the window was closed; nothing changed" "$WORK/program.log" ||
    fail "no line for the stop: $(cat "$WORK/program.log")"
[ "$(state)" = "$before" ] || fail "the home folder changed"
echo "PASS (ended ${took_ms} ms after Quit)"
