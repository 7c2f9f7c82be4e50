#!/usr/bin/env bash
# The program installed without its restore helper (bin/ and libexec/ copied,
# the helper removed): "Restore Files" says that the tool's own restore
# helper could not be started, where it was looked for and to reinstall, in
# an error dialog and on standard error; the window stays, and nothing in the
# installation changes.
# Usage: helper-missing.sh PROGRAM
source "$(dirname "$0")/lib.sh" "$1"
search=${SEARCH_HELPER:-}
[ -x "$search" ] || fail "needs SEARCH_HELPER, the search helper as built"
start_x
make_prefix

# Laid out as installed: the helpers' folder beside bin/, as in the build tree.
installed="$WORK/installed"
mkdir -p "$installed/bin"
cp "$PROGRAM" "$installed/bin/"
cp -r "$(dirname "$search")/.." "$installed/libexec"
helper="$installed/libexec/quorvale-dos-repair/restore"
[ -e "$helper" ] || fail "the copy has no restore helper to remove: $(ls -R "$installed")"
rm "$helper"

before=$(snapshot)
start_program "$installed/bin/$(basename "$PROGRAM")"
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
dialog=$(wait_window Error)
line=$(grep -F "not restored" "$WORK/program.log" || true)
words="System Files could not be restored. The tool's restore helper could not be started. $helper Reason: No such file or directory. The tool's installation is incomplete or damaged; reinstall the quorvale-dos-repair package. Nothing was changed."
[[ $line == *"$words" ]] || fail "the line does not end in '$words': $(cat "$WORK/program.log")"
[[ $line != *autoexec.nt:*"cannot find the file"* ]] ||
    fail "the missing helper is told as the start-up file's fault: $line"
press "$dialog" Return
wait_until "the dialog's end" window_gone Error
# The window stays for another try; Quit ends the program.
press "$window" Tab space
expect_exit 0
[ "$(snapshot)" = "$before" ] || fail "the installation changed"
echo "PASS"
