#!/usr/bin/env bash
# Without a repair copy the real program shows the error dialog, keeps its
# window open and changes nothing; "Quit" then ends it with exit code 0.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
rm "$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
before=$(snapshot)
start_program
window=$(wait_window "$MAIN_TITLE")

press "$window" Return
dialog=$(wait_window Error)
[ "$(snapshot)" = "$before" ] || fail "a failed restore changed the Windows installation"
press "$dialog" Return
for _ in $(seq 50); do window_gone Error && break; sleep 0.1; done
window_gone Error || fail "the error dialog did not close"
wait_window "$MAIN_TITLE" >/dev/null

press "$window" Tab space
expect_exit 0
[ "$(snapshot)" = "$before" ] || fail "the Windows installation changed"
echo "PASS"
