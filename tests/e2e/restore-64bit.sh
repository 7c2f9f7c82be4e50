#!/usr/bin/env bash
# In a 64-bit installation the real program restores the start-up file where
# the 32-bit application reads it, syswow64, and leaves system32 (the 64-bit
# side) exactly as it was.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
windows="$WINEPREFIX/drive_c/windows"
mkdir "$windows/syswow64"
printf 'damaged 32-bit' >"$windows/syswow64/autoexec.nt"
printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n' \
    >"$WINEPREFIX/system.reg"
system32() { (cd "$windows/system32" && find . -printf '%p %y %m %s %T@\n' | sort && sha256sum autoexec.nt); }
before=$(system32)

restore_and_confirm

cmp "$windows/repair/autoexec.nt" "$windows/syswow64/autoexec.nt" ||
    fail "syswow64/autoexec.nt does not hold the repair copy"
[ -z "$(find "$windows/syswow64/autoexec.nt" -perm /222)" ] || fail "the start-up file is writable"
[ "$(ls -A "$windows/syswow64")" = autoexec.nt ] || fail "stray files: $(ls -A "$windows/syswow64")"
[ "$(system32)" = "$before" ] || fail "system32 changed"
grep -qF "installation $WINEPREFIX: restored $windows/syswow64/autoexec.nt" "$WORK/program.log" ||
    fail "no line on standard error for the restore: $(cat "$WORK/program.log")"
echo "PASS"
