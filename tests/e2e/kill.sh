#!/usr/bin/env bash
# The real program stopped part-way through a restore, its copy held at a
# gate before it has copied a byte (lib.sh gated_program). SIGKILL of the
# program and its copy at once: the start-up file is the old one, and the next
# run restores it, leaving only the start-up file in the system directory.
# SIGTERM: the program ends by that signal at once, saying nothing was
# changed; its copy, let go, stops as a Cancel would and records its end, and
# nothing is left. SIGKILL of the program alone: the same, the copy told by
# its parent-death signal. Outside a restore a signal simply ends it.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
head -c 1M /dev/urandom >"$repair"
damaged="$WORK/damaged"
cp "$system32/autoexec.nt" "$damaged"
gated_program

# start_restore: starts the gated program, presses Enter on "Restore Files"
# and returns once the copy waits at the gate, its new file made in the
# system directory (nameless, or under a stage name) and empty. COPY_PID is
# that process: the restore helper the program spawned.
start_restore() {
    start_program "$GATED_PROGRAM"
    press "$(wait_window "$MAIN_TITLE")" Return
    COPY_PID=$(helper_at_gate)
}

# ended PID: the process is gone, or a zombie no one has reaped yet.
ended() {
    [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = Z ]
}

# Everything stops at once, as at a power cut: the program and its copy.
start_restore
kill -KILL "$PROGRAM_PID" "$COPY_PID"
wait "$PROGRAM_PID" 2>/dev/null || true
cmp -s "$damaged" "$system32/autoexec.nt" || fail "the start-up file changed"

restore_and_confirm
cmp -s "$repair" "$system32/autoexec.nt" || fail "the second run did not restore the file"
[ "$(ls -A "$system32")" = autoexec.nt ] || fail "left in the folder: $(ls -A "$system32")"

chmod u+w "$system32/autoexec.nt"
cp "$damaged" "$system32/autoexec.nt"
before=$(snapshot)
start_restore
kill -TERM "$PROGRAM_PID"
expect_exit 143
grep -q "SIGTERM during the restore: stopped; nothing was changed." "$WORK/program.log" ||
    fail "no clean stop reported: $(cat "$WORK/program.log")"
# The copy, let go, has been told that the program went: it stops as a
# Cancel would and records that itself.
open_gate
wait_until "the end of the copy" ended "$COPY_PID"
tail -n1 "$WORK/program.log" | grep -q "not restored $system32/autoexec.nt: The restore was cancelled" ||
    fail "the copy's line is not that of a cancel: $(cat "$WORK/program.log")"
[ "$(snapshot)" = "$before" ] || fail "SIGTERM left the installation changed"

# The program alone killed (SIGKILL) while its copy waits: the copy, told by
# the parent-death signal, stops as a Cancel would once it goes on, records
# that itself, and leaves nothing.
start_restore
kill -KILL "$PROGRAM_PID"
wait "$PROGRAM_PID" 2>/dev/null || true
open_gate
wait_until "the end of the copy" ended "$COPY_PID"
tail -n1 "$WORK/program.log" | grep -q "not restored $system32/autoexec.nt: The restore was cancelled" ||
    fail "the copy's line after SIGKILL is not that of a cancel: $(cat "$WORK/program.log")"
[ "$(snapshot)" = "$before" ] || fail "SIGKILL of the program left the installation changed"

# Outside a restore such a signal ends the program at once, by that signal.
start_program
wait_window "$MAIN_TITLE" >/dev/null
kill -HUP "$PROGRAM_PID"
expect_exit 129
[ "$(snapshot)" = "$before" ] || fail "SIGHUP changed the installation"
echo "PASS"
