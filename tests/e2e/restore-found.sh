#!/usr/bin/env bash
# Started as from the desktop menu (no WINEPREFIX), the real program finds
# the one installation with a repair copy in the home folder, passing over an
# unrelated ~/.wine without one, and shows it in the chooser as its only row
# before anything changes: Escape changes nothing; Enter restores it.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
export HOME="$WORK/home"
prefix="$HOME/.local/share/wineprefixes/quorvale"
mkdir -p "$(dirname "$prefix")" "$HOME/.wine/drive_c/windows/system32"
mv "$WINEPREFIX" "$prefix"
unset WINEPREFIX
printf 'unrelated' >"$HOME/.wine/drive_c/windows/system32/autoexec.nt"
state() { (cd "$HOME" && find .local .wine -printf '%p %y %m %s %T@\n' | sort); }
before=$(state)

start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
chooser=$(wait_window "Choose Installation")
press "$chooser" Escape
wait_until "the close of the chooser on Escape" window_gone "Choose Installation"
[ "$(state)" = "$before" ] || fail "the chooser's Escape changed something"

press "$window" Return
chooser=$(wait_window "Choose Installation")
press "$chooser" Return
dialog=$(wait_window Information)
press "$dialog" Return
expect_exit 0

cmp "$prefix/drive_c/windows/repair/autoexec.nt" "$prefix/drive_c/windows/system32/autoexec.nt" ||
    fail "the installation found was not restored"
[ "$(cat "$HOME/.wine/drive_c/windows/system32/autoexec.nt")" = unrelated ] ||
    fail "~/.wine was touched"
grep -qF "installation $prefix: restored $prefix/drive_c/windows/system32/autoexec.nt" \
    "$WORK/program.log" || fail "no line on standard error for the restore: $(cat "$WORK/program.log")"
echo "PASS"
