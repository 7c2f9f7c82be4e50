#!/usr/bin/env bash
# The command line of the real program, in a process with no display at all:
# help and version on standard output with status 0, a wrong command line
# refused with status 2, and no display one plain line with status 1.
source "$(dirname "$0")/lib.sh" "$1"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
unused_display=":$((4000 + RANDOM % 1000))"
while [ -e "/tmp/.X11-unix/X${unused_display#:}" ]; do unused_display=":$((${unused_display#:} + 1))"; done

# matches FILE PATTERN: the file holds a line matching PATTERN; "-" for none
# at all (the file must be empty).
matches() {
    if [ "$2" = - ]; then [ ! -s "$1" ]; else grep -qE "$2" "$1"; fi
}

# check STATUS STDOUT-PATTERN STDERR-LINES STDERR-PATTERN -- ARGS...
check() {
    local status=$1 out=$2 lines=$3 err=$4 code=0
    shift 5
    timeout 20 "$PROGRAM" "$@" >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = "$status" ] || fail "'$*' exited with $code, expected $status: $(cat "$WORK/err")"
    matches "$WORK/out" "$out" || fail "'$*' printed on standard output: $(cat "$WORK/out")"
    [ "$(wc -l <"$WORK/err")" = "$lines" ] || fail "'$*' printed on standard error: $(cat "$WORK/err")"
    matches "$WORK/err" "$err" || fail "'$*' printed on standard error: $(cat "$WORK/err")"
}

check 0 '^quorvale-dos-repair [0-9]+\.[0-9]+\.[0-9]+$' 0 - -- --version
check 0 'WINEPREFIX' 0 - -- --help
for part in '^Usage: quorvale-dos-repair' 'wineprefixes/\*' 'compatdata/\*/pfx' 'lutris' \
    '^Exit status' '^  2 '; do
    grep -qE "$part" "$WORK/out" || fail "--help does not say $part"
done
check 0 '^quorvale-dos-repair ' 0 - -- -style Fusion -platform xcb --version
check 2 - 2 "unrecognized option '--frobnicate'" -- --frobnicate
check 2 - 2 "unexpected argument 'autoexec.nt'" -- autoexec.nt
check 2 - 2 "'-platform' needs a value" -- -platform
check 1 - 1 'cannot open the window: no display is set' --
check 1 - 1 'cannot open the window: no display is set' -- -platform xcb -style Fusion
DISPLAY=$unused_display check 1 - 1 "the display $unused_display could not be reached" --
echo "PASS"
