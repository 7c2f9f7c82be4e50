#!/usr/bin/env bash
# The tool as the run command starts it on a display with no window manager
# (xvfb-run, a kiosk, a bare X session): nothing but the program itself gives
# its windows the keyboard focus. Enter on the main window restores, Enter on
# the message closes it, with no window ever activated from outside.
source "$(dirname "$0")/lib.sh" "$1"
start_xvfb DISPLAY main
export DISPLAY
make_prefix
start_program

focus_in() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
main=$(wait_window "$MAIN_TITLE")
wait_until "the keyboard focus in the main window" focus_in "$main"
xdotool key Return
message=$(wait_window Information)
wait_until "the keyboard focus in the message" focus_in "$message"
xdotool key Return
expect_exit 0
cmp -s "$WINEPREFIX/drive_c/windows/repair/autoexec.nt" "$WINEPREFIX/drive_c/windows/system32/autoexec.nt" ||
    fail "the start-up file was not restored: $(cat "$WORK/program.log")"
echo "PASS"
