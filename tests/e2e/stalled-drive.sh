#!/usr/bin/env bash
# A repair copy on a drive that stops answering part-way through (a FUSE
# file system whose daemon takes the read and never replies, so the copy
# waits in the kernel, unkillable). Cancel still answers and says truly that
# nothing was changed; "Quit" then ends the program with its exit status
# while its copy is still stuck; and once the drive is gone, the copy records
# how it ended. SIGTERM during such a restore ends the program, its copy
# still stuck, with a true line; SIGKILL of the program stops the copy as a
# Cancel would once the drive answers; and closing the main window through
# the window manager while the progress window shows stops the restore the
# same way.
# Usage: stalled-drive.sh PROGRAM STALLFS
source "$(dirname "$0")/lib.sh" "$1"
STALLFS=${2:-}
[ -x "$STALLFS" ] && [ -w /dev/fuse ] && command -v fusermount3 >/dev/null || {
    echo "SKIP: needs the test file system (libfuse3) and /dev/fuse"
    exit 77
}
start_x
make_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair"
backing="$WORK/repair-drive"
mkdir -p "$backing"
head -c 8M /dev/urandom >"$backing/autoexec.nt"

# mount_stalling: the repair folder on a drive that stalls 1 MiB into the
# repair copy.
mount_stalling() {
    "$STALLFS" "$backing" "$repair" /autoexec.nt 1048576 >"$WORK/stallfs.log" 2>&1 &
    STALLFS_PID=$!
    wait_until "the stalling drive's mount" mountpoint -q "$repair"
}
# unmount: the drive goes away; every request waiting on it fails.
unmount() {
    kill -KILL "$STALLFS_PID" 2>/dev/null || true
    wait "$STALLFS_PID" 2>/dev/null || true
    fusermount3 -u -z "$repair" 2>/dev/null || true
}
trap 'unmount; cleanup' EXIT

# waits_on_drive PID: the process waits in the kernel for the drive's answer.
waits_on_drive() {
    grep -q fuse "/proc/$1/wchan" 2>/dev/null || grep -q request_wait_answer "/proc/$1/wchan" 2>/dev/null
}
# copy_of PID: the restore helper of program PID (a process it spawned),
# once it waits on the drive.
copy_of() {
    local pid deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        for pid in $(pgrep -P "$1" || true); do
            waits_on_drive "$pid" && {
                echo "$pid"
                return 0
            }
        done
        sleep "$POLL"
    done
    fail "no copy of the program was found waiting on the drive"
}
# ended PID: the process is gone, or a zombie no one has reaped yet.
ended() {
    [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = Z ]
}

before=$(cd "$system32" && ls -la --time-style=full-iso && sha256sum ./*)
mount_stalling

# Cancel, then Quit: the program ends by its own exit status without
# waiting for the copy, which is still stuck once it has ended.
start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
progress=$(wait_window "Restore Files")
copy=$(copy_of "$PROGRAM_PID")
press "$progress" Escape
dialog=$(wait_window Warning)
press "$dialog" Return
window=$(wait_window "$MAIN_TITLE")
press "$window" Tab space
expect_exit 0
grep -q "not restored $system32/autoexec.nt: The restore was cancelled; System Files were not restored." \
    "$WORK/program.log" || fail "no true line for the cancel: $(cat "$WORK/program.log")"
waits_on_drive "$copy" || fail "the copy was not stuck in the kernel, so this tested nothing"
unmount
wait_until "the end of the copy once the drive was gone" ended "$copy"
[ "$(grep -c "not restored $system32/autoexec.nt" "$WORK/program.log")" = 2 ] ||
    fail "the copy did not record its end: $(cat "$WORK/program.log")"
[ "$(cd "$system32" && ls -la --time-style=full-iso && sha256sum ./*)" = "$before" ] ||
    fail "the system directory changed"

# SIGTERM (a log-out) while the copy waits: the program ends by it, the copy
# still stuck, saying truly that nothing was changed; the copy records its
# end later.
mount_stalling
start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
copy=$(copy_of "$PROGRAM_PID")
kill -TERM "$PROGRAM_PID"
expect_exit 143
waits_on_drive "$copy" || fail "the copy was not stuck in the kernel, so this tested nothing"
grep -q "SIGTERM during the restore: stopped; nothing was changed." "$WORK/program.log" ||
    fail "no true line for the signal: $(cat "$WORK/program.log")"
unmount
wait_until "the end of the copy once the drive was gone" ended "$copy"
grep -q "not restored $system32/autoexec.nt: The restore was cancelled" "$WORK/program.log" ||
    fail "the copy did not record its end: $(cat "$WORK/program.log")"

# The program killed outright while its copy waits on the drive: the copy
# had not begun its rename, so once the drive answers it stops as a Cancel
# would, leaves nothing behind and records that nothing was restored; it
# never restores the file later, unseen.
mount_stalling
start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
copy=$(copy_of "$PROGRAM_PID")
kill -KILL "$PROGRAM_PID"
wait "$PROGRAM_PID" 2>/dev/null || true
lines_before=$(grep -c "$system32/autoexec.nt" "$WORK/program.log" || true)
unmount
wait_until "the end of the copy once the drive was gone" ended "$copy"
[ "$(grep -c "$system32/autoexec.nt" "$WORK/program.log")" = $((lines_before + 1)) ] ||
    fail "the copy did not record its end once: $(cat "$WORK/program.log")"
tail -n1 "$WORK/program.log" | grep -q "not restored $system32/autoexec.nt: The restore was cancelled" ||
    fail "the copy's line is not that of a cancel: $(cat "$WORK/program.log")"
[ "$(cd "$system32" && ls -la --time-style=full-iso && sha256sum ./*)" = "$before" ] ||
    fail "the system directory changed"

# The window manager closes the main window while the progress window shows.
mount_stalling
start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
wait_window "Restore Files" >/dev/null
copy_of "$PROGRAM_PID" >/dev/null
# The window manager asks the window to close (_NET_CLOSE_WINDOW, as a
# taskbar's or a session's close does).
wmctrl -i -c "$window"
dialog=$(wait_window Warning)
press "$dialog" Return
expect_exit 0
unmount
[ "$(cd "$system32" && ls -la --time-style=full-iso && sha256sum ./*)" = "$before" ] ||
    fail "the system directory changed"
echo "PASS"
