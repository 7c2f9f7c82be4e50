#!/usr/bin/env bash
# On a 144-dpi screen the window, its controls and its text grow together by
# half again: the client area is 1.5 times the designed 411 x 163.
source "$(dirname "$0")/lib.sh" "$1"
start_x 144
make_prefix
start_program
window=$(wait_window "$MAIN_TITLE")
read -r width height < <(client_size "$window" | tr x ' ')
for pair in "$width 617" "$height 245"; do
    read -r got want <<<"$pair"
    [ $((got - want)) -ge -2 ] && [ $((got - want)) -le 2 ] ||
        fail "client area ${width}x${height} at 144 dpi, expected about 616x244"
done
press "$window" Tab space
expect_exit 0
echo "PASS"
