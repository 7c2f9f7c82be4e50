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
actions=$(allowed_actions "$window")
for action in CLOSE MINIMIZE MAXIMIZE RESIZE; do
    [[ $actions != *_NET_WM_ACTION_${action}* ]] || fail "the window manager offers $action: $actions"
done

press "$window" Tab space
expect_exit 0
[ "$(snapshot)" = "$before" ] || fail "the Windows installation changed"
echo "PASS"
