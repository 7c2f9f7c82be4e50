#!/usr/bin/env bash
# An installation whose system directory belongs to another user is refused,
# as Wine does, even where its top folder is the caller's: the real program
# shows the error, changes nothing, and its window stays until "Quit".
source "$(dirname "$0")/lib.sh" "$1"
[ "$(id -u)" = 0 ] || {
    echo "SKIP: giving the installation another owner needs root"
    exit 77
}
start_x
make_prefix
chown -R 65534:65534 "$WINEPREFIX/drive_c"
owner=$(id -nu 65534)
before=$(snapshot)

start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
dialog=$(wait_window Error)
[ "$(snapshot)" = "$before" ] || fail "the refused installation changed"
press "$dialog" Return
wait_until "the close of the Error dialog" window_gone Error
window=$(wait_window "$MAIN_TITLE")
press "$window" Tab space
expect_exit 0

[ "$(snapshot)" = "$before" ] || fail "the refused installation changed"
grep -qF "installation $WINEPREFIX: not restored $WINEPREFIX/drive_c/windows/system32/autoexec.nt: System Files could not be restored. The Windows installation belongs to another user. The system directory $WINEPREFIX/drive_c/windows/system32 belongs to the user $owner" "$WORK/program.log" ||
    fail "no line on standard error for the refusal: $(cat "$WORK/program.log")"
echo "PASS"
