#!/usr/bin/env bash
# With two installations in the home folder the real program asks which one:
# Escape cancels and changes nothing, the window stays; the second time the
# second row is chosen with the keyboard and only that one is restored.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
export HOME="$WORK/home"
first="$HOME/.local/share/wineprefixes/first"
second="$HOME/Games/second"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
cp -a "$WINEPREFIX" "$first"
mv "$WINEPREFIX" "$second"
unset WINEPREFIX
state() { (cd "$HOME" && find .local Games -printf '%p %y %m %s %T@\n' | sort); }
before=$(state)

start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
chooser=$(wait_window "Choose Installation")
press "$chooser" Escape
wait_until "the close of the chooser on Cancel" window_gone "Choose Installation"
[ "$(state)" = "$before" ] || fail "a cancelled choice changed something"
window=$(wait_window "$MAIN_TITLE")

press "$window" Return
chooser=$(wait_window "Choose Installation")
press "$chooser" Down Return
dialog=$(wait_window Information)
press "$dialog" Return
expect_exit 0

cmp "$second/drive_c/windows/repair/autoexec.nt" "$second/drive_c/windows/system32/autoexec.nt" ||
    fail "the chosen installation was not restored"
[ "$(cat "$first/drive_c/windows/system32/autoexec.nt")" = damaged ] ||
    fail "the other installation was touched"
grep -qF "choice of installation cancelled" "$WORK/program.log" || fail "no line for the cancel"
echo "PASS"
