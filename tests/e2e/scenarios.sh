#!/usr/bin/env bash
# Runs one row of scenarios.txt against the real program under X: the window
# opens at its size without window-manager buttons, the keys do their job, the
# dialog follows, and the installation and the exit code end as the row says.
# Usage: scenarios.sh PROGRAM SCENARIO
source "$(dirname "$0")/lib.sh" "$1"
scenario=${2:?usage: scenarios.sh PROGRAM SCENARIO}

row=$(awk -v name="$scenario" '$1 == name' "$(dirname "$0")/scenarios.txt")
[ -n "$row" ] || fail "no scenario '$scenario' in scenarios.txt"
read -r _ dpi setup area keys dialog after end code <<<"$row"

# check_client_area WINDOW WxH[~TOLERANCE]
check_client_area() {
    local want=${2%~*} tolerance=0 got
    [[ $2 == *~* ]] && tolerance=${2#*~}
    got=$(client_size "$1")
    local pair got_side want_side
    for pair in "${got%x*} ${want%x*}" "${got#*x} ${want#*x}"; do
        read -r got_side want_side <<<"$pair"
        [ $((got_side - want_side)) -ge "-$tolerance" ] && [ $((got_side - want_side)) -le "$tolerance" ] ||
            fail "client area is $got at $dpi dpi, expected $2"
    done
}

check_no_buttons() {
    local actions action
    actions=$(allowed_actions "$1")
    for action in CLOSE MINIMIZE MAXIMIZE RESIZE; do
        [[ $actions != *_NET_WM_ACTION_${action}* ]] || fail "the window manager offers $action: $actions"
    done
}

# The application icon, both its images (at the screen's density), for the
# task bar and the window switcher.
check_icon() {
    local images
    images=$(xprop -id "$1" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' || true)
    [ "$(grep -c . <<<"$images")" = 2 ] || fail "the window's icon has these images: $images"
}

check_restored() {
    local system32="$WINEPREFIX/drive_c/windows/system32"
    cmp "$WINEPREFIX/drive_c/windows/repair/autoexec.nt" "$system32/autoexec.nt" ||
        fail "the start-up file does not hold the repair copy"
    [ -z "$(find "$system32/autoexec.nt" -perm /222)" ] || fail "the start-up file is writable"
    [ "$(ls -A "$system32")" = autoexec.nt ] || fail "stray files: $(ls -A "$system32")"
}

start_x "$dpi"
make_prefix
case $setup in
-) ;;
no-repair-copy) rm "$WINEPREFIX/drive_c/windows/repair/autoexec.nt" ;;
*) fail "unknown set-up '$setup'" ;;
esac
before=$(snapshot)
start_program
window=$(wait_window "$MAIN_TITLE")
check_client_area "$window" "$area"
check_no_buttons "$window"
check_icon "$window"

press "$window" ${keys//,/ }
if [ "$dialog" != - ]; then
    dialog_window=$(wait_window "$dialog")
    # What a failure leaves must already hold while its message is up.
    [ "$end" != unchanged ] || [ "$(snapshot)" = "$before" ] ||
        fail "the installation changed before the '$dialog' dialog was closed"
    press "$dialog_window" Return
    if [ "$after" = stays ]; then
        for _ in $(seq 50); do window_gone "$dialog" && break; sleep 0.1; done
        window_gone "$dialog" || fail "the '$dialog' dialog did not close"
        wait_window "$MAIN_TITLE" >/dev/null
        press "$window" Tab space
    fi
fi
expect_exit "$code"

case $end in
unchanged) [ "$(snapshot)" = "$before" ] || fail "the Windows installation changed" ;;
restored) check_restored ;;
*) fail "unknown end state '$end'" ;;
esac
echo "PASS: $scenario"
