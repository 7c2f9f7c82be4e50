#!/usr/bin/env bash
# What the program cannot read is said, never guessed. Run as an ordinary
# user (a spare uid; root reads everything), on a home folder that holds an
# installation whose start-up file is root's and unreadable though
# byte-identical to the repair copy, one whose repair folder is root's and
# unreadable, and one that can be restored: --list and --list --json give the
# first two as "cannot be read", with what and why on standard error, and the
# exit status says none can be restored once the third is gone; the chooser
# shows them and offers neither. Nothing changes.
source "$(dirname "$0")/lib.sh" "$1"
[ "$(id -u)" = 0 ] || {
    echo "SKIP: running as a spare user needs root"
    exit 77
}
command -v setpriv >/dev/null || fail "setpriv (util-linux) is needed"
user=65534
chmod 0711 "$WORK" # the spare user passes through to its home
start_x # before HOME is the user's: the window manager keeps its log there
export HOME="$WORK/home"
unset WINEPREFIX
repair_bytes='REM repair copy\r\n'
lay() { # lay FOLDER START-UP-BYTES
    mkdir -p "$1/drive_c/windows/repair" "$1/drive_c/windows/system32"
    printf "$repair_bytes" >"$1/drive_c/windows/repair/autoexec.nt"
    printf "$2" >"$1/drive_c/windows/system32/autoexec.nt"
}
lay "$HOME/.wine" "$repair_bytes"
lay "$HOME/Games/damaged" 'damaged'
lay "$HOME/Games/locked" 'damaged'
mkdir -p "$WORK/runtime" "$WORK/gcov"
chown -R "$user:$user" "$HOME" "$WORK/runtime" "$WORK/gcov"
chmod 0700 "$WORK/runtime"
# Root's, and closed to others.
chown 0:0 "$HOME/.wine/drive_c/windows/system32/autoexec.nt" "$HOME/Games/locked/drive_c/windows/repair"
chmod 0600 "$HOME/.wine/drive_c/windows/system32/autoexec.nt"
chmod 0700 "$HOME/Games/locked/drive_c/windows/repair"
startup="$HOME/.wine/drive_c/windows/system32/autoexec.nt"
repair="$HOME/Games/locked/drive_c/windows/repair/autoexec.nt"
state() { (cd "$HOME" && find . -printf '%p %y %m %U %s %T@\n' | sort); }
before=$(state)

# A coverage build's counts go to a folder of the user's, not into the build tree.
as_user() {
    env XDG_RUNTIME_DIR="$WORK/runtime" GCOV_PREFIX="$WORK/gcov" setpriv --reuid="$user" --regid="$user" --clear-groups "$@"
}

# list STATUS ARGS...: the program as the spare user, which must end with
# STATUS; its standard output in $WORK/out, its standard error in $WORK/err.
list() {
    local status=$1 code=0
    shift
    as_user timeout "$((PATIENCE * 2))" "$PROGRAM" "$@" >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = "$status" ] || fail "'$*' exited with $code, expected $status: $(cat "$WORK/err")"
}

tab=$'\t'
why="quorvale-dos-repair: $HOME/.wine: cannot be read: $startup: Permission denied; not offered for a restore
quorvale-dos-repair: $HOME/Games/locked: cannot be read: $repair: Permission denied; not offered for a restore"
list 0 --list
expected="-${tab}Default Wine installation${tab}$HOME/.wine${tab}cannot be read
Games${tab}damaged${tab}$HOME/Games/damaged${tab}differs
Games${tab}locked${tab}$HOME/Games/locked${tab}cannot be read"
[ "$(cat "$WORK/out")" = "$expected" ] || fail "--list printed:$(printf '\n%s' "$(cat "$WORK/out")")"
[ "$(cat "$WORK/err")" = "$why" ] || fail "--list said on standard error: $(cat "$WORK/err")"
[ "$(state)" = "$before" ] || fail "the listing changed the home folder"

# Without the one that can be restored: none can be, and that is not "none found".
mv "$HOME/Games/damaged" "$WORK/damaged"
before=$(state)
list 3 --list --json
/usr/bin/python3 - "$WORK/out" "$HOME" <<'PYTHON' || fail "--list --json printed: $(cat "$WORK/out")"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
home = sys.argv[2]
assert [(entry["folder"], entry["startupFile"]) for entry in lines] == [
    (home + "/.wine", "cannot-be-read"), (home + "/Games/locked", "cannot-be-read")], lines
PYTHON
[ "$(cat "$WORK/err")" = "$why" ] || fail "--list --json said on standard error: $(cat "$WORK/err")"
[ "$(state)" = "$before" ] || fail "the listing changed the home folder"

# The chooser shows both and offers neither: Enter chooses nothing, Escape
# cancels; no restore is tried.
as_user env QT_QPA_PLATFORM=xcb "$PROGRAM" >"$WORK/program.log" 2>&1 &
PROGRAM_PID=$!
PIDS+=("$PROGRAM_PID")
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
chooser=$(wait_window "Choose Installation")
press "$chooser" Return Escape
wait_until "the close of the chooser" window_gone "Choose Installation"
press "$(wait_window "$MAIN_TITLE")" Tab space
expect_exit 0
grep -qF "choice of installation cancelled; nothing changed" "$WORK/program.log" ||
    fail "the choice was not cancelled: $(cat "$WORK/program.log")"
! grep -q "not restored\|: restored" "$WORK/program.log" ||
    fail "a restore was tried: $(cat "$WORK/program.log")"
[ "$(grep -c ': cannot be read: ' "$WORK/program.log")" = 2 ] ||
    fail "the window's standard error did not name both: $(cat "$WORK/program.log")"
[ "$(state)" = "$before" ] || fail "the home folder changed: $(diff <(echo "$before") <(state))"
echo "PASS"
