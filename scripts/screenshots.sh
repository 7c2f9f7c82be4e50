#!/usr/bin/env bash
# Takes the documentation's pictures of the real program under Xvfb with a window manager, on a
# 1024x768 screen: the main window, the dialog after a successful restore and the dialog when
# the repair copy is missing, each cropped to the window with its frame; and the whole screen
# with the chooser among installations found, at the desktop's scale and at twice that. Into
# docs/screenshots/. Usage: scripts/screenshots.sh [PROGRAM] (by default the release build,
# built first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh screenshots
program=${1:-}
if [ -z "$program" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j2
    program="$root/build/release/bin/quorvale-dos-repair"
fi

export XVFB_SCREEN=1024x768
source tests/e2e/lib.sh "$program"
out="$root/docs/screenshots"
mkdir -p "$out"

# frame_box WINDOW: WxH+X+Y of the client window with the frame the window
# manager draws around it (_NET_FRAME_EXTENTS), without the invisible
# margins some frames keep for resizing.
frame_box() {
    local x y w h left right top bottom
    read -r x y w h < <(xwininfo -id "$1" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    IFS=', ' read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
        sed 's/.*= //')
    echo "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))"
}

# shoot WINDOW NAME: saves the framed window as NAME.png (the whole screen
# when WINDOW is "screen"). Chunks with dates are left out so that an
# unchanged picture keeps the same bytes.
shoot() {
    local crop=()
    [ "$1" = screen ] || crop=(-crop "$(frame_box "$1")" +repage)
    sleep 0.5 # let the window finish painting
    import -window root "${crop[@]}" "png:$WORK/shot.png"
    convert "$WORK/shot.png" -strip -define png:exclude-chunks=date,time "$out/$2.png"
    echo "$out/$2.png: $(identify -format '%wx%h' "$out/$2.png")"
}

# The dialogs show where the prefix is on disk: a fixed, short path reads
# better than a random temporary one and keeps the pictures the same.
demo=/tmp/quorvale-screenshots
demo_prefix() {
    rm -rf "$demo"
    make_prefix
    mkdir -p "$demo"
    mv "$WINEPREFIX" "$demo/.wine"
    export WINEPREFIX="$demo/.wine"
}
trap 'cleanup; rm -rf "$demo"' EXIT

start_x

# The main window, then the message after "Restore Files" (focused at start).
demo_prefix
start_program
window=$(wait_window "$MAIN_TITLE")
xdotool windowactivate --sync "$window" 2>/dev/null || true
shoot "$window" main-window
press "$window" Return
dialog=$(wait_window Information)
shoot "$dialog" restored
press "$dialog" Return
expect_exit 0

# Without a repair copy the restore fails and says so.
demo_prefix
rm "$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Return
dialog=$(wait_window Error)
shoot "$dialog" failure
press "$dialog" Return
press "$window" Tab space
expect_exit 0

# The chooser, without WINEPREFIX, among the installations of a home folder:
# one whose start-up file is missing, one 64-bit whose syswow64 file differs,
# one restored before (read-only: a restore would refuse it).
unset WINEPREFIX
home="$demo/home"
installation() { # FOLDER STATE [64]
    local windows="$home/$1/drive_c/windows" system=system32
    mkdir -p "$windows/repair" "$windows/system32"
    printf 'REM repair copy\r\n' >"$windows/repair/autoexec.nt"
    if [ "${3:-}" = 64 ]; then
        system=syswow64
        mkdir -p "$windows/syswow64"
        printf 'WINE REGISTRY Version 2\n#arch=win64\n' >"$home/$1/system.reg"
    fi
    case $2 in
    differs) printf 'damaged' >"$windows/$system/autoexec.nt" ;;
    read-only)
        printf 'REM repair copy\r\n' >"$windows/$system/autoexec.nt"
        chmod a-w "$windows/$system/autoexec.nt"
        ;;
    esac
}
rm -rf "$demo"
installation Games/quorvale missing
installation .local/share/wineprefixes/office differs 64
installation .wine read-only
for scale in 1 2; do
    HOME="$home" QT_SCALE_FACTOR=$scale start_program
    window=$(wait_window "$MAIN_TITLE")
    press "$window" Return
    chooser=$(wait_window "Choose Installation")
    shoot screen "chooser-$((scale * 100))"
    press "$chooser" Escape
    wait_until "the chooser to close" window_gone "Choose Installation"
    press "$window" Tab space
    expect_exit 0
done
