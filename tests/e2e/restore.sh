#!/usr/bin/env bash
# The real program under X restores the start-up file: Enter on the focused
# "Restore Files" runs it, the "Information" dialog follows, Enter closes it
# and the program ends with exit code 0, the file restored and read-only.
source "$(dirname "$0")/lib.sh" "$1"
start_x
make_prefix
start_program
window=$(wait_window "$MAIN_TITLE")

press "$window" Return
dialog=$(wait_window Information)
press "$dialog" Return
expect_exit 0

system32="$WINEPREFIX/drive_c/windows/system32"
cmp "$WINEPREFIX/drive_c/windows/repair/autoexec.nt" "$system32/autoexec.nt" ||
    fail "the start-up file does not hold the repair copy"
[ -z "$(find "$system32/autoexec.nt" -perm /222)" ] || fail "the start-up file is writable"
[ "$(ls -A "$system32")" = autoexec.nt ] || fail "stray files: $(ls -A "$system32")"
echo "PASS"
