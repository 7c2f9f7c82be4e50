#!/usr/bin/env bash
# The window never waits on standard error. With standard error a pipe that
# is already full, the restore completes and "Information" shows; the record
# line arrives once the pipe is drained, and the program then ends with 0.
# And the lines keep the order of events: a restore helper stopped while it
# waits for its job, its restore cancelled and a newer one done, adds no
# stale "not restored" after the newer "restored" once it is continued.
# And a standard error that nobody ever reads holds the ended program only
# for a bounded time: it exits on its own after its window is closed.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"

# full_pipe PATH: a pipe at PATH, already full, held open by this shell (in
# $hold) so that writers wait rather than fail.
full_pipe() {
    mkfifo "$1"
    exec {hold}<>"$1"
    # Written without waiting until the pipe takes no more (line ends: the
    # line that follows them stands on a line of its own).
    python3 - "$1" <<'PYTHON'
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
for size in (4096, 1):
    try:
        while True:
            os.write(fd, b"\n" * size)
    except BlockingIOError:
        pass
PYTHON
}
pipe="$WORK/standard-error"
full_pipe "$pipe"
QT_QPA_PLATFORM=xcb "$PROGRAM" >"$WORK/program.log" 2>"$pipe" {hold}>&- &
PROGRAM_PID=$!
PIDS+=("$PROGRAM_PID")
press "$(wait_window "$MAIN_TITLE")" Return
dialog=$(wait_window Information)
cmp -s "$repair" "$system32/autoexec.nt" || fail "the start-up file was not restored"
# Drained by a reader of its own: once this shell lets go of the pipe, the
# program and its helpers are its only writers.
exec {drain}<"$pipe"
cat <&"$drain" >"$WORK/drained" {hold}>&- &
PIDS+=($!)
exec {drain}<&- {hold}<&-
restored_line() {
    grep -q "^quorvale-dos-repair: installation $WINEPREFIX: restored $system32/autoexec.nt: " "$WORK/drained"
}
wait_until "the record line's arrival" restored_line
press "$dialog" Return
expect_exit 0

# The stale line: the helper made ahead is stopped before the click.
rm -rf "$WINEPREFIX"
make_prefix
start_program
window=$(wait_window "$MAIN_TITLE")
# idle_helper: the restore helper made ahead, once it waits for its job (in
# read(2) on its standard input), its start over.
# The number of read(2) on this architecture, as the C library has it.
read_call=$(printf '#include <sys/syscall.h>\nSYS_read\n' | cpp -P - | tail -n1)
idle_helper() {
    local pid
    for pid in $(pgrep -P "$PROGRAM_PID" || true); do
        if grep -q "^$read_call 0x0 " "/proc/$pid/syscall" 2>/dev/null; then
            idle=$pid
            return 0
        fi
    done
    return 1
}
wait_until "the restore helper made ahead" idle_helper
kill -STOP "$idle"
press "$window" Return
press "$(wait_window "Restore Files")" Escape
press "$(wait_window Warning)" Return
press "$(wait_window "$MAIN_TITLE")" Return
press "$(wait_window Information)" Return
expect_exit 0
kill -CONT "$idle"
ended() {
    [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = Z ]
}
wait_until "the end of the stopped helper" ended "$idle"
grep -c "^quorvale-dos-repair: installation $WINEPREFIX: not restored .*cancelled" "$WORK/program.log" |
    grep -qx 1 || fail "the cancel is not told once: $(cat "$WORK/program.log")"
tail -n1 "$WORK/program.log" | grep -q "^quorvale-dos-repair: installation $WINEPREFIX: restored " ||
    fail "a line after the newer restore's: $(cat "$WORK/program.log")"

# Nobody reads: the window closes after OK, and the program ends by itself.
rm -rf "$WINEPREFIX"
make_prefix
full_pipe "$WORK/unread"
QT_QPA_PLATFORM=xcb "$PROGRAM" >"$WORK/program.log" 2>"$WORK/unread" {hold}>&- &
PROGRAM_PID=$!
PIDS+=("$PROGRAM_PID")
press "$(wait_window "$MAIN_TITLE")" Return
press "$(wait_window Information)" Return
expect_exit 0
cmp -s "$repair" "$system32/autoexec.nt" || fail "the start-up file was not restored"
exec {hold}<&-
echo "PASS"
