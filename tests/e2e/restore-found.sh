#!/usr/bin/env bash
# Started as from the desktop menu (no WINEPREFIX), the real program finds
# the one installation with a repair copy in the home folder, passing over an
# unrelated ~/.wine without one, and restores it.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
export HOME="$WORK/home"
prefix="$HOME/.local/share/wineprefixes/quorvale"
mkdir -p "$(dirname "$prefix")" "$HOME/.wine/drive_c/windows/system32"
mv "$WINEPREFIX" "$prefix"
unset WINEPREFIX
printf 'unrelated' >"$HOME/.wine/drive_c/windows/system32/autoexec.nt"

restore_and_confirm

cmp "$prefix/drive_c/windows/repair/autoexec.nt" "$prefix/drive_c/windows/system32/autoexec.nt" ||
    fail "the installation found was not restored"
[ "$(cat "$HOME/.wine/drive_c/windows/system32/autoexec.nt")" = unrelated ] ||
    fail "~/.wine was touched"
grep -qF "installation $prefix: restored $prefix/drive_c/windows/system32/autoexec.nt" \
    "$WORK/program.log" || fail "no line on standard error for the restore: $(cat "$WORK/program.log")"
echo "PASS"
