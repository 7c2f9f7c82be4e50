#!/usr/bin/env bash
# Runs one row of scenarios.txt against the real program under X: the window
# opens at its size and asks for a title bar without buttons, the keys do
# their job, the dialog follows, and the installation and the exit code end as
# the row says.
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

# check_caption_only_title_bar WINDOW: the window asks, through the standard
# hints, for a title bar with its caption alone, whatever a window manager
# then draws: of the Motif functions moving, and no close, minimise or
# maximise; no decorations beyond border and title, where it names them; its
# size fixed (as small as it is large); the type of a dialog.
check_caption_only_title_bar() {
    local hints motif flags functions decorations least most
    hints=$(window_hints "$1")
    motif=$(sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p' <<<"$hints")
    IFS=', ' read -r flags functions decorations _ <<<"$motif"
    [ -n "$flags" ] || fail "the window asks nothing through the Motif hints: $hints"
    # Functions: 1 all, 2 resize, 4 move, 8 minimise, 16 maximise, 32 close.
    ((flags & 1)) && ((functions & 4)) && ((!(functions & (1 | 8 | 16 | 32)))) ||
        fail "the window asks for other functions than moving: $motif"
    # Decorations: 1 all, 16 menu, 32 minimise, 64 maximise.
    ((!(flags & 2))) || ((!(decorations & (1 | 16 | 32 | 64)))) ||
        fail "the window asks for buttons or a menu: $motif"
    least=$(sed -n 's/^\s*program specified minimum size: //p' <<<"$hints")
    most=$(sed -n 's/^\s*program specified maximum size: //p' <<<"$hints")
    [ -n "$least" ] && [ "$least" = "$most" ] ||
        fail "the window's size is not fixed (minimum '$least', maximum '$most')"
    [[ $hints == *"_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG"* ]] ||
        fail "the window is not of a dialog's type: $hints"
}

# The application icon, both its images (at the screen's density), for the
# task bar and the window switcher.
check_icon() {
    local images
    images=$(xprop -id "$1" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' || true)
    [ "$(grep -c . <<<"$images")" = 2 ] || fail "the window's icon has these images: $images"
}

# The form's label and buttons are drawn in the form's own X window, as Qt's
# widgets are by default: none has an X window of its own. Checked once the
# dialog prepared ahead of the click is up, since preparing it once gave them
# each one.
check_no_child_windows() {
    local tree
    tree=$(xwininfo -children -id "$1")
    grep -Eq '^ +0 children' <<<"$tree" || fail "the window has X windows inside: $tree"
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
check_caption_only_title_bar "$window"
check_icon "$window"

press "$window" ${keys//,/ }
if [ "$dialog" != - ]; then
    dialog_window=$(wait_window "$dialog")
    check_no_child_windows "$window"
    # What a failure leaves must already hold while its message is up.
    [ "$end" != unchanged ] || [ "$(snapshot)" = "$before" ] ||
        fail "the installation changed before the '$dialog' dialog was closed"
    press "$dialog_window" Return
    if [ "$after" = stays ]; then
        wait_until "the close of the '$dialog' dialog" window_gone "$dialog"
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
