#!/usr/bin/env bash
# The command line of the real program, first in a process with no display at
# all: help and version on standard output with status 0 (1 when standard
# output cannot be written), whatever follows them, a wrong command line
# refused with status 2 (--list with Qt's options, --json without --list, an
# argument after "--", which ends the options), help within 80 columns, and
# no display one plain line with status 1; then with an X server: Qt's own
# options taken, an unknown platform or an unreachable display named. (--list
# itself: list.sh.)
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
    timeout "$PATIENCE" "$PROGRAM" "$@" >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = "$status" ] || fail "'$*' exited with $code, expected $status: $(cat "$WORK/err")"
    matches "$WORK/out" "$out" || fail "'$*' printed on standard output: $(cat "$WORK/out")"
    [ "$(wc -l <"$WORK/err")" = "$lines" ] || fail "'$*' printed on standard error: $(cat "$WORK/err")"
    matches "$WORK/err" "$err" || fail "'$*' printed on standard error: $(cat "$WORK/err")"
}

check 0 '^quorvale-dos-repair [0-9]+\.[0-9]+\.[0-9]+$' 0 - -- --version
check 0 'WINEPREFIX' 0 - -- --help
for part in '^Usage: quorvale-dos-repair' 'wineprefixes/\*' 'compatdata/\*/pfx' 'lutris' \
    '^Exit status' '^  2 ' '^      --list ' 'no repair copy' 'even one alone'; do
    grep -qE "$part" "$WORK/out" || fail "--help does not say $part"
done
# Within a terminal's 80 columns: no line reaches the last, where it would wrap.
wide=$(LC_ALL=C.UTF-8 awk 'length($0) > 79' "$WORK/out")
[ -z "$wide" ] || fail "--help has lines wider than 79 columns:$(printf '\n%s' "$wide")"
check 0 '^quorvale-dos-repair ' 0 - -- -style Fusion -platform xcb --version
check 0 '^quorvale-dos-repair [0-9]' 0 - -- -V
check 0 '^Usage: quorvale-dos-repair' 0 - -- --list -platform xcb --help
check 0 '^quorvale-dos-repair [0-9]' 0 - -- --version --list --bogus

# Output that cannot be written fails, as with GNU tools.
for target in /dev/full closed; do
    for option in --help --version; do
        code=0
        if [ $target = closed ]; then
            "$PROGRAM" $option >&- 2>"$WORK/err" || code=$?
            reason='Bad file descriptor'
        else
            "$PROGRAM" $option >/dev/full 2>"$WORK/err" || code=$?
            reason='No space left on device'
        fi
        [ $code = 1 ] || fail "$option with standard output $target exited with $code"
        grep -qx "quorvale-dos-repair: write error: $reason" "$WORK/err" ||
            fail "$option with standard output $target said: $(cat "$WORK/err")"
    done
done

# An argument is shown escaped and cut: no escape sequence reaches the
# terminal, and a huge one (the longest Linux passes) does not flood it.
for argument in $'\e]0;owned\a\e[2J' "$(head -c 131071 /dev/zero | tr '\0' A)"; do
    code=0
    "$PROGRAM" "$argument" 2>"$WORK/err" || code=$?
    [ $code = 2 ] || fail "an argument of ${#argument} bytes exited with $code"
    ! LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <"$WORK/err") ||
        fail "the complaint holds control characters: $(od -c "$WORK/err" | head)"
    [ "$(wc -c <"$WORK/err")" -lt 300 ] || fail "the complaint is $(wc -c <"$WORK/err") bytes long"
done
grep -qF "unexpected argument 'AAAA" "$WORK/err" && grep -qF "...' (131071 bytes)" "$WORK/err" ||
    fail "a huge argument is shown as: $(cat "$WORK/err")"
check 2 - 2 "unrecognized option '--frobnicate'" -- --frobnicate
check 2 - 2 "unexpected argument 'autoexec.nt'" -- autoexec.nt
check 2 - 2 "'-platform' needs a value" -- -platform
check 2 - 2 "option '--list' takes no other argument than --json, not '-style'" -- -style Fusion --list
check 2 - 2 "option '--json' is for --list, --restore and --undo only" -- --json
check 2 - 2 "unexpected argument 'x'" -- --list x
check 2 - 2 "options '--restore' and '--list' exclude each other" -- --restore --list
check 2 - 2 "option '--restore' takes no other argument than --json, not '-reverse'" -- --restore -reverse
# "--" ends the options; whatever follows it is an argument, and refused.
check 2 - 2 "unexpected argument '--help'" -- -- --help
HOME="$WORK/empty-home" check 1 - 1 '^quorvale-dos-repair: No Windows installations found$' -- --list --json --
check 1 - 1 'cannot open the window: no display is set' -- -reverse --
check 1 - 1 'cannot open the window: no display is set' --
check 1 - 1 'cannot open the window: no display is set' -- -platform xcb -style Fusion
DISPLAY=$unused_display check 1 - 1 "the display '$unused_display' could not be reached" --
# A Wayland display: the true reason when Qt's Wayland plugin is missing.
if compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so' >/dev/null; then
    WAYLAND_DISPLAY=qdr-no-compositor check 1 - 1 \
        "the Wayland display 'qdr-no-compositor' could not be reached" --
else
    WAYLAND_DISPLAY=qdr-no-compositor check 1 - 1 \
        "the Wayland display 'qdr-no-compositor' needs Qt's Wayland platform plugin, which is not installed \(Debian package qt6-wayland\)" --
fi

start_x
check 1 - 1 "the platform 'bogus' is unknown \(available: .*xcb" -- -platform bogus
QT_QPA_PLATFORM=bogus check 1 - 1 "the platform 'bogus' is unknown \(available: .*xcb" --
check 1 - 1 "the display '$unused_display' could not be reached" -- -display "$unused_display"

# Qt's X11 options are Qt's to take: the window opens, and Quit ends it with 0.
visual=$(xdpyinfo | awk '/default visual id/ { print $4 }')
QT_QPA_PLATFORM=xcb "$PROGRAM" -display "$DISPLAY" -name qdr -visual "$visual" -geometry +40+40 \
    -title "$MAIN_TITLE" -icon none.png -nograb -dograb >"$WORK/program.log" 2>&1 &
PROGRAM_PID=$!
PIDS+=("$PROGRAM_PID")
press "$(wait_window "$MAIN_TITLE")" Tab space
expect_exit 0
echo "PASS"
