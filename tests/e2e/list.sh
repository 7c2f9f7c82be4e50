#!/usr/bin/env bash
# --list and --list --json of the real program with its real search helper,
# with no display at all, on a home folder that holds an installation in each
# state of its start-up file, one of them under a hostile name (an escape
# sequence, a newline, a byte that is not UTF-8, a direction override, a
# backslash), two whose start-up file a restore would refuse to replace (the
# man page's jq example passes them over), one 64-bit (its start-up file
# syswow64's, as the JSON listing names it), and,
# with the stalling FUSE file system, a place that never answers: it is named
# on standard error and passed over. Nothing changes; exit 0 when one with a
# repair copy is listed, 1 when none is (an empty listing said on standard
# error), 2 when the listing cannot be written. WINEPREFIX is named on
# standard error, not obeyed, by the listing.
# Usage: list.sh PROGRAM [STALLFS]
source "$(dirname "$0")/lib.sh" "$1"
stallfs=${2:-}
# No display of any kind; and should the program make a window's application
# object all the same, Qt's X11 platform would end it for want of a display.
unset DISPLAY WAYLAND_DISPLAY WINEPREFIX
export QT_QPA_PLATFORM=xcb
export HOME="$WORK/home"

repair_copy() {
    mkdir -p "$1/drive_c/windows/repair"
    printf 'REM repair copy\r\n' >"$1/drive_c/windows/repair/autoexec.nt"
}
startup_file() {
    mkdir -p "$1/drive_c/windows/system32"
    printf '%b' "$2" >"$1/drive_c/windows/system32/autoexec.nt"
}
# A backslash too, before what reads as an escape: "\\x41" must not read back as "A".
hostile=$'evil\e]0;owned\a\e[2J\nline\xff\u202etxt\\x41'
startup_file "$HOME/.wine" 'damaged'
repair_copy "$HOME/.local/share/wineprefixes/same"
startup_file "$HOME/.local/share/wineprefixes/same" 'REM repair copy\r\n'
repair_copy "$HOME/Games/damaged"
startup_file "$HOME/Games/damaged" 'damaged'
repair_copy "$HOME/Games/$hostile"
# Two Lutris games in one prefix: named after both, on one line.
mkdir -p "$HOME/.config/lutris/games"
printf 'game:\n  prefix: ~/Games/damaged\nname: Writer\n' >"$HOME/.config/lutris/games/writer-1.yml"
printf 'game:\n  prefix: ~/Games/damaged\nname: Sheets\n' >"$HOME/.config/lutris/games/sheets-2.yml"
# What a restore would refuse to replace: a read-only start-up file, a folder in its place.
repair_copy "$HOME/Games/read-only"
startup_file "$HOME/Games/read-only" 'damaged'
chmod a-w "$HOME/Games/read-only/drive_c/windows/system32/autoexec.nt"
repair_copy "$HOME/Games/folder-in-place"
mkdir -p "$HOME/Games/folder-in-place/drive_c/windows/system32/autoexec.nt"
# 64-bit: the start-up file a restore replaces is syswow64's, missing beside system32's.
repair_copy "$HOME/Games/win64"
startup_file "$HOME/Games/win64" 'REM repair copy\r\n'
mkdir -p "$HOME/Games/win64/drive_c/windows/syswow64"
printf 'WINE REGISTRY Version 2\n#arch=win64\n' >"$HOME/Games/win64/system.reg"

stall_pid=""
mount_point="$WORK/stalled-mount"
stop_stall() {
    [ -z "$stall_pid" ] || kill -KILL "$stall_pid" 2>/dev/null || true
    [ -z "$stall_pid" ] || fusermount3 -u -z "$mount_point" 2>/dev/null || true
    stall_pid=""
}
trap 'stop_stall; cleanup' EXIT
if [ -x "$stallfs" ] && [ -e /dev/fuse ]; then
    mkdir -p "$mount_point" "$WORK/backing/x"
    "$stallfs" "$WORK/backing" "$mount_point" /x >"$WORK/stallfs.log" 2>&1 &
    stall_pid=$!
    wait_until "the mount of stallfs" grep -q " $mount_point " /proc/self/mountinfo
    # Searched after the installations of ~/Games: the search has found them when it stalls.
    ln -s "$mount_point/x" "$HOME/Games/stalled"
    silent="quorvale-dos-repair: $HOME/Games/stalled: did not answer within 2 seconds; passed over, not listed"
else
    echo "no FUSE here: the listing is checked without a place that never answers"
    silent=""
fi
state() { (cd "$HOME" && find . -path ./Games/stalled -prune -o -printf '%p %y %m %s %T@\n' | sort); }
before=$(state)

# list STATUS ARGS...: runs the program, which must end with STATUS, its
# standard output in $WORK/out and its standard error in $WORK/err.
list() {
    local status=$1 code=0
    shift
    timeout "$((PATIENCE * 2))" "$PROGRAM" "$@" >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = "$status" ] || fail "'$*' exited with $code, expected $status: $(cat "$WORK/err")"
}

list 0 --list
tab=$'\t'
expected="-${tab}Default Wine installation${tab}$HOME/.wine${tab}no repair copy
Lutris${tab}Sheets, Writer${tab}$HOME/Games/damaged${tab}differs
Wine prefix${tab}same${tab}$HOME/.local/share/wineprefixes/same${tab}same
Games${tab}evil\\u001b]0;owned\\u0007\\u001b[2J\\nline\\xff\\u202etxt\\\\x41${tab}$HOME/Games/evil\\u001b]0;owned\\u0007\\u001b[2J\\nline\\xff\\u202etxt\\\\x41${tab}missing
Games${tab}folder-in-place${tab}$HOME/Games/folder-in-place${tab}cannot be replaced
Games${tab}read-only${tab}$HOME/Games/read-only${tab}cannot be replaced
Games${tab}win64${tab}$HOME/Games/win64${tab}missing"
[ "$(cat "$WORK/out")" = "$expected" ] ||
    fail "--list printed:$(printf '\n%s' "$(cat -A "$WORK/out")")"
! LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\t\n' <"$WORK/out") ||
    fail "--list printed control characters: $(od -c "$WORK/out" | head)"
[ "$(cat "$WORK/err")" = "$silent" ] || fail "--list said on standard error: $(cat "$WORK/err")"

list 0 --json --list
[ "$(cat "$WORK/err")" = "$silent" ] || fail "--list --json said on standard error: $(cat "$WORK/err")"
# Each line one JSON object, ASCII or UTF-8 with nothing a terminal acts on; the folders exact.
HOSTILE="$hostile" /usr/bin/python3 - "$WORK/out" <<'PYTHON' || fail "--list --json printed: $(cat "$WORK/out")"
import base64, json, os, sys, unicodedata
home = os.environb[b"HOME"]
hostile = os.environb[b"HOSTILE"]
expected = [(b"/.wine", "-", ["Default Wine installation"], "no-repair-copy"),
            (b"/Games/damaged", "Lutris", ["Sheets", "Writer"], "differs"),
            (b"/.local/share/wineprefixes/same", "Wine prefix", ["same"], "same"),
            (b"/Games/" + hostile, "Games", None, "missing"),
            (b"/Games/folder-in-place", "Games", ["folder-in-place"], "cannot-be-replaced"),
            (b"/Games/read-only", "Games", ["read-only"], "cannot-be-replaced"),
            (b"/Games/win64", "Games", ["win64"], "missing")]
lines = open(sys.argv[1], "rb").read().split(b"\n")
assert lines.pop() == b"", "the last line has no line end"
assert len(lines) == len(expected), lines
for line, (folder, launcher, names, state) in zip(lines, expected):
    text = line.decode("utf-8")
    assert all(unicodedata.category(c)[0] != "C" for c in text), text
    entry = json.loads(text)
    exact = lambda key: (base64.b64decode(entry[key + "Base64"]) if key + "Base64" in entry
                         else entry[key].encode())
    assert exact("folder") == home + folder, entry
    assert entry["launcher"] == launcher and entry["startupFile"] == state, entry
    names = [name.encode() for name in names] if names else [hostile]
    assert exact("name") == b", ".join(names), entry
    every = ([base64.b64decode(name) for name in entry["namesBase64"]] if "namesBase64" in entry
             else [name.encode() for name in entry["names"]])
    assert every == names, entry
    # Where the start-up file is that the state is of: syswow64's in a 64-bit installation.
    system = b"syswow64" if folder.endswith(b"win64") else b"system32"
    assert exact("startupFilePath") == home + folder + b"/drive_c/windows/" + system + \
        b"/autoexec.nt", entry
    assert set(entry) <= {"folder", "launcher", "name", "names", "startupFile", "startupFilePath",
                          "folderBase64", "nameBase64", "namesBase64",
                          "startupFilePathBase64"}, entry
PYTHON
# The man page's example for a script picks only what a restore would replace.
jq -r 'select(.startupFile == "missing" or .startupFile == "differs") | .folder' "$WORK/out" \
    >"$WORK/picked" || fail "jq could not read the listing: $(cat "$WORK/out")"
! grep -q -e /Games/read-only -e /Games/folder-in-place "$WORK/picked" &&
    grep -qx "$HOME/Games/damaged" "$WORK/picked" && grep -qx "$HOME/Games/win64" "$WORK/picked" ||
    fail "the man page's jq example picked: $(cat "$WORK/picked")"

# Standard output that cannot be written is an error, not a listing.
code=0
"$PROGRAM" --list >/dev/full 2>"$WORK/err" || code=$?
[ $code = 2 ] || fail "--list with standard output /dev/full exited with $code"
grep -qx "quorvale-dos-repair: write error: No space left on device" "$WORK/err" ||
    fail "--list with standard output /dev/full said: $(cat "$WORK/err")"
[ "$(state)" = "$before" ] || fail "the listing changed the home folder"
stop_stall

# Only installations without a repair copy: listed, and the status says none can be restored.
HOME="$WORK/other" startup_file "$WORK/other/.wine" 'damaged'
HOME="$WORK/other" list 1 --list
[ "$(cat "$WORK/out")" = "-${tab}Default Wine installation${tab}$WORK/other/.wine${tab}no repair copy" ] ||
    fail "--list printed: $(cat "$WORK/out")"
# WINEPREFIX decides for the window: said first, and the listing is still the search's.
WINEPREFIX="$WORK/chosen" HOME="$WORK/other" list 1 --list
[ "$(cat "$WORK/out")" = "-${tab}Default Wine installation${tab}$WORK/other/.wine${tab}no repair copy" ] ||
    fail "--list with WINEPREFIX printed: $(cat "$WORK/out")"
[ "$(cat "$WORK/err")" = "quorvale-dos-repair: WINEPREFIX is set: the window would change installation $WORK/chosen only; the listing is what the search finds" ] ||
    fail "--list with WINEPREFIX said on standard error: $(cat "$WORK/err")"
# An empty listing is said, not silent.
for format in --list --json; do
    HOME="$WORK/empty" list 1 --list $format
    [ ! -s "$WORK/out" ] && [ "$(cat "$WORK/err")" = "quorvale-dos-repair: No Windows installations found" ] ||
        fail "an empty home folder gave: $(cat "$WORK/out" "$WORK/err")"
done
echo "PASS"
