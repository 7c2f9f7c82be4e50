#!/usr/bin/env bash
# The real program under X: the window opens as designed, Tab moves to
# "Quit", Space ends the program with exit code 0 and no file is touched.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
before=$(snapshot)
start_program
window=$(wait_window "$MAIN_TITLE")

size=$(client_size "$window")
[ "$size" = 411x163 ] || fail "client area is $size, expected 411x163"
hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
echo "$hints"

press "$window" Tab space
code=$(wait_exit)
[ "$code" = 0 ] || fail "exit code $code"
[ "$(snapshot)" = "$before" ] || fail "the Windows installation changed"
echo "PASS"
