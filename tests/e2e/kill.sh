#!/usr/bin/env bash
# The real program stopped part-way through a large restore. SIGKILL: the
# start-up file is the old one or the whole copy, and the next run ends with
# only the start-up file in the system directory. SIGTERM: the program ends
# by that signal with nothing changed and nothing left. Outside a restore a
# signal simply ends it.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
# Random bytes: every block written, nothing for a file system to share or
# compress, so the copy takes long enough to be caught in the middle.
head -c 300M /dev/urandom >"$repair"
damaged="$WORK/damaged"
cp "$system32/autoexec.nt" "$damaged"

# start_restore: starts the program, presses Enter on "Restore Files" and
# returns while the new file is being written: the restore helper (a process
# the program spawned) holds it open in the system directory, nameless
# (O_TMPFILE) or under a stage name, so the start-up file has not been
# replaced yet. COPY_PID is that process.
start_restore() {
    start_program
    local window pid deadline=$((SECONDS + 20))
    window=$(wait_window "$MAIN_TITLE")
    press "$window" Return
    # A few looks a second: the copy may take only a few tenths of one.
    while [ $SECONDS -lt $deadline ]; do
        for pid in $(pgrep -P "$PROGRAM_PID"); do
            if [ -n "$(find /proc/"$pid"/fd \( -lname "$system32/#* (deleted)" -o \
                -lname "$system32/.~qdr-*" \) -print -quit 2>/dev/null)" ]; then
                COPY_PID=$pid
                return 0
            fi
        done
        sleep 0.01
    done
    fail "the program was not caught writing the new file"
}

# holds_old_or_whole_copy: the start-up file is never anything in between.
holds_old_or_whole_copy() {
    cmp -s "$damaged" "$system32/autoexec.nt" || cmp -s "$repair" "$system32/autoexec.nt" ||
        fail "the start-up file is neither the old one nor the whole copy"
}

# Everything stops at once, as at a power cut: the program and its copy.
start_restore
kill -KILL "$PROGRAM_PID" "$COPY_PID"
wait "$PROGRAM_PID" 2>/dev/null || true
holds_old_or_whole_copy

start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
# A restore the kill did not stop has made the start-up file read-only, which
# the next one refuses; either way the folder ends up clean.
for _ in $(seq 600); do
    dialog=$(xdotool search --onlyvisible --name '^(Information|Error)$' 2>/dev/null | head -n1 || true)
    [ -n "$dialog" ] && break
    sleep "$POLL"
done
[ -n "$dialog" ] || fail "the second run showed no result"
title=$(xdotool getwindowname "$dialog")
press "$dialog" Return
[ "$title" = Information ] || press "$window" Tab space
expect_exit 0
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
[ "$(snapshot)" = "$before" ] || fail "SIGTERM left the installation changed"

# Outside a restore such a signal ends the program at once, by that signal.
start_program
wait_window "$MAIN_TITLE" >/dev/null
kill -HUP "$PROGRAM_PID"
expect_exit 129
[ "$(snapshot)" = "$before" ] || fail "SIGHUP changed the installation"
echo "PASS"
