#!/usr/bin/env bash
# --restore with no display at all, by the real program and its real restore
# helper: a damaged start-up file restored (exit 0), asked again unchanged
# (exit 0, nothing touched), a read-only file with other bytes and another
# user's installation refused and a full drive failed (exit 1, nothing
# changed, nothing left behind), and SIGINT, SIGTERM and SIGHUP during the
# copy (held at the restore helper's gate): stopped as a Cancel stops it,
# told so, the program ended by the signal, nothing left behind.
# Usage: restore-command-line.sh PROGRAM (FUSEIMAGE, RESTORE_HELPER_WITH_FAULTS
# and SEARCH_HELPER in the environment)
here=$(dirname "$0")
source "$here/lib.sh" "$1"
source "$here/drives.sh"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb # a window's application object would end for want of a display
make_prefix
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
startup="$system32/autoexec.nt"

# json KEY: the value of KEY in the JSON object on $WORK/out.
json() {
    python3 -c 'import json, sys; v = json.load(open(sys.argv[1]))[sys.argv[2]]; print("null" if v is None else v)' \
        "$WORK/out" "$1"
}

# restore STATUS OUTCOME BEFORE [RUN-AS...]: --restore --json (with RUN-AS in
# front) ends with STATUS, its object saying OUTCOME and BEFORE, and one line
# on standard error: the record line, with the same outcome.
restore() {
    local status=$1 outcome=$2 before=$3 code=0
    shift 3
    "$@" "$PROGRAM" --restore --json >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = "$status" ] || fail "--restore exited with $code, expected $status: $(cat "$WORK/err")"
    [ "$(json outcome)" = "$outcome" ] && [ "$(json before)" = "$before" ] &&
        [ "$(json installation)" = "$WINEPREFIX" ] && [ "$(json startupFilePath)" = "$startup" ] ||
        fail "--restore said: $(cat "$WORK/out")"
    [ "$(wc -l <"$WORK/err")" = 1 ] || fail "on standard error: $(cat "$WORK/err")"
}

restore 0 restored differs
cmp -s "$repair" "$startup" || fail "the start-up file was not restored"
[ "$(stat -c %a "$startup")" = 444 ] || fail "the restored file has mode $(stat -c %a "$startup")"
[ "$(json reason)" = "" ] || fail "a restore gave a reason: $(json reason)"
grep -qF "quorvale-dos-repair: installation $WINEPREFIX: restored $startup: from C:\\windows\\repair\\autoexec.nt" \
    "$WORK/err" || fail "the record line: $(cat "$WORK/err")"

before=$(snapshot)
restore 0 unchanged same
[ "$(snapshot)" = "$before" ] || fail "an unchanged restore changed the installation"
# Without --json: the line alone, on standard output.
"$PROGRAM" --restore >"$WORK/out" 2>"$WORK/err" || fail "--restore: $(cat "$WORK/err")"
grep -qxF "installation $WINEPREFIX: unchanged $startup: it holds the bytes of C:\\windows\\repair\\autoexec.nt already, and is read-only: nothing was done" \
    "$WORK/out" && [ ! -s "$WORK/err" ] || fail "--restore said: $(cat "$WORK/out" "$WORK/err")"

# A read-only start-up file with bytes of its own: the user's, not the tool's.
chmod u+w "$startup" && printf 'REM mine\r\n' >"$startup" && chmod a-w "$startup"
before=$(snapshot)
restore 1 refused cannot-be-replaced
[[ $(json reason) == *"The present start-up file is read-only"* ]] || fail "the reason: $(json reason)"
[ "$(snapshot)" = "$before" ] || fail "a refused restore changed the installation"
chmod u+w "$startup" && printf 'damaged' >"$startup"

# No WINEPREFIX: no search picks one for the user.
code=0
env -u WINEPREFIX "$PROGRAM" --restore >"$WORK/out" 2>"$WORK/err" || code=$?
[ $code = 2 ] && [ ! -s "$WORK/out" ] && grep -q "set WINEPREFIX" "$WORK/err" ||
    fail "--restore without WINEPREFIX exited with $code: $(cat "$WORK/err")"

# Another user's installation: root's, the tool run as a spare user.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    chmod 0711 "$WORK"
    # A coverage build's counts go to a folder of the user's, not into the build tree.
    mkdir -p "$WORK/gcov" && chown 65534:65534 "$WORK/gcov"
    before=$(snapshot)
    restore 1 refused cannot-be-read env GCOV_PREFIX="$WORK/gcov" setpriv --reuid=65534 --regid=65534 --clear-groups
    [[ $(json reason) == *"belongs to the user root, but this tool is running as $(id -nu 65534)"* ]] ||
        fail "the reason: $(json reason)"
    [ "$(snapshot)" = "$before" ] || fail "another user's installation changed"
else
    echo "note: another user's installation needs root; not checked here"
fi

# signal_mid_copy SIGNAL STATUS: the copy held at the gate before its first
# byte, the program sent SIGNAL: it tells a cancel and ends by the signal;
# the copy, let go at the gate, stops and records it; nothing changed.
gated_program
signal_mid_copy() {
    local signal=$1 status=$2 copy code=0
    before=$(snapshot)
    "$GATED_PROGRAM" --restore --json >"$WORK/out" 2>"$WORK/err" {GATE_FD}>&- &
    PROGRAM_PID=$!
    PIDS+=("$PROGRAM_PID")
    copy=$(helper_at_gate)
    kill -"$signal" "$PROGRAM_PID"
    wait "$PROGRAM_PID" || code=$?
    [ $code = "$status" ] || fail "SIG$signal: the program exited with $code: $(cat "$WORK/err")"
    [ "$(json outcome)" = failed ] && [[ $(json reason) == "The restore was cancelled"* ]] ||
        fail "SIG$signal: --restore said: $(cat "$WORK/out")"
    grep -qF "SIG$signal during the restore: stopped; nothing was changed." "$WORK/err" ||
        fail "SIG$signal: no clean stop on standard error: $(cat "$WORK/err")"
    open_gate
    wait_until "the end of the copy" eval "[ ! -e /proc/$copy ]"
    [ "$(snapshot)" = "$before" ] || fail "SIG$signal left the installation changed"
}
signal_mid_copy INT 130
signal_mid_copy TERM 143
signal_mid_copy HUP 129

# A drive with no room for the copy.
missing=$(drive_missing full)
if [ -z "$missing" ]; then
    lay() {
        local c="$1/prefix/drive_c/windows"
        mkdir -p "$c/system32" "$c/repair"
        head -c $((FULL_ROOM * 4 + 123)) /dev/urandom >"$c/repair/autoexec.nt"
        printf 'damaged' >"$c/system32/autoexec.nt"
    }
    drive_mount full "$WORK/full" lay
    export WINEPREFIX="$WORK/full/prefix"
    system32="$WINEPREFIX/drive_c/windows/system32"
    startup="$system32/autoexec.nt"
    before=$(snapshot)
    restore 1 failed differs
    [[ $(json reason) == *"not enough space"* ]] || fail "the reason: $(json reason)"
    [ "$(snapshot)" = "$before" ] || fail "a failed restore changed the installation"
else
    echo "note: a full drive needs $missing; not checked here"
fi
echo "PASS"
