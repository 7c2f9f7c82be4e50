#!/usr/bin/env bash
# --undo with no display, by the real program and its real restore helper:
# after a restore in the window and after --restore, the start-up file the
# restore replaced is back with its bytes, mode and DOS attributes, or, where
# none stood, the restored one is gone; nothing but the start-up file changed
# in the installation. Refused, changing nothing, when the start-up file
# changed since that restore or nothing is kept. At most five restores are
# kept per installation, and a start-up file too large to keep is said while
# the restore goes on.
source "$(dirname "$0")/lib.sh" "$1"
export HOME="$WORK/home"
unset XDG_STATE_HOME
make_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
startup="$system32/autoexec.nt"
state="$HOME/.local/state/quorvale-dos-repair"

json() {
    python3 -c 'import json, sys; v = json.load(open(sys.argv[1]))[sys.argv[2]]; print("null" if v is None else v)' \
        "$WORK/out" "$1"
}
# run STATUS OUTCOME OPTION: the program with OPTION --json, no display, ends
# with STATUS and says OUTCOME.
run() {
    local code=0
    env -u DISPLAY "$PROGRAM" "$3" --json >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = "$1" ] && [ "$(json outcome)" = "$2" ] ||
        fail "$3 exited with $code: $(cat "$WORK/out" "$WORK/err")"
}
# dos_attrib FILE: its DOS attributes as the layer keeps them, "none" without.
dos_attrib() {
    python3 -c 'import os, sys
try: print(os.getxattr(sys.argv[1], "user.DOSATTRIB").decode())
except OSError: print("none")' "$1"
}
# installation: every entry of the installation with its type, mode and size;
# and the bytes of its files.
installation() {
    (cd "$WINEPREFIX" && find . -printf '%p %y %m %s\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# The user's own start-up file, with lines added on purpose, mode 0640, hidden.
printf 'REM mine\r\nSET BLASTER=A220\r\n' >"$startup"
chmod 0640 "$startup"
attrib=none
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' "$startup" 2>/dev/null &&
    attrib=0x2
mine="$WORK/mine"
cp -p "$startup" "$mine"
before=$(installation)

run 1 refused --undo
[[ $(json reason) == *"no restore of this installation is kept for undo"* ]] || fail "$(json reason)"

# After --restore.
run 0 restored --restore
kept=$(json keptForUndo)
[[ $kept == "$state/"*/1.autoexec.nt ]] && cmp -s "$kept" "$mine" || fail "kept as '$kept'"
run 0 undone --undo
[ "$(installation)" = "$before" ] || fail "the undo left the installation as: $(installation)"
[ "$(dos_attrib "$startup")" = "$attrib" ] || fail "DOS attributes after the undo: $(dos_attrib "$startup")"
run 1 refused --undo # the one restore kept is undone

# After a restore in the window: the same keeping, the same undo.
start_x
restore_and_confirm
cmp -s "$repair" "$startup" || fail "the window did not restore"
run 0 undone --undo
[ "$(installation)" = "$before" ] || fail "the undo of the window's restore left: $(installation)"

# The start-up file changed since the restore: left as it is.
run 0 restored --restore
chmod u+w "$startup" && printf 'REM edited since\r\n' >>"$startup"
changed=$(installation)
run 1 refused --undo
[[ $(json reason) == *"changed since that restore"* ]] || fail "the reason: $(json reason)"
[ "$(installation)" = "$changed" ] || fail "a refused undo changed the installation"

# None stood there: the undo removes the restored file, and only it.
rm "$startup"
run 0 restored --restore
[ "$(json before)" = missing ] && [ "$(json keptForUndo)" = null ] || fail "$(cat "$WORK/out")"
run 0 undone --undo
[ -z "$(ls -A "$system32")" ] || fail "left in the system directory: $(ls -A "$system32")"

# The last five restores are kept, no more.
for i in 1 2 3 4 5 6 7; do
    [ ! -e "$startup" ] || chmod u+w "$startup"
    printf 'REM version %s\r\n' "$i" >"$startup"
    run 0 restored --restore
done
folder=$(dirname "$(json keptForUndo)")
[ "$(ls "$folder" | grep -c '\.record$')" = 5 ] && [ "$(ls "$folder" | grep -c '\.autoexec\.nt$')" = 5 ] ||
    fail "kept: $(ls "$folder")"
run 0 undone --undo
grep -qx 'REM version 7.' "$startup" || fail "the undo put back: $(cat "$startup")"

# Too large to keep: said, and the restore goes on.
chmod u+w "$startup"
head -c $((5 * 1024 * 1024)) /dev/zero >"$startup"
run 0 restored --restore
[ "$(json keptForUndo)" = null ] && [[ $(json reason) == *"not kept for undo: it is 5242880 bytes, more than the 4 MiB kept"* ]] ||
    fail "$(cat "$WORK/out")"
grep -qF "$startup: not kept for undo" "$WORK/err" || fail "not said on standard error: $(cat "$WORK/err")"
cmp -s "$repair" "$startup" || fail "the restore did not go on"

# XDG_STATE_HOME, when set, is where they go; nothing goes into the installation.
XDG_STATE_HOME="$WORK/state" run 1 refused --undo
chmod u+w "$startup" && printf 'damaged' >"$startup"
XDG_STATE_HOME="$WORK/state" run 0 restored --restore
[[ $(json keptForUndo) == "$WORK/state/quorvale-dos-repair/prefix-"* ]] || fail "kept as $(json keptForUndo)"
XDG_STATE_HOME="$WORK/state" run 0 undone --undo
[ "$(cat "$startup")" = damaged ] || fail "the undo put back: $(cat "$startup")"
echo "PASS"
