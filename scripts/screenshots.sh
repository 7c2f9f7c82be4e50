#!/usr/bin/env bash
# Takes the README's pictures of the real program under Xvfb with a window manager:
# the main window, the dialog after a successful restore and the dialog when
# the repair copy is missing, each cropped to the window with its frame, into
# docs/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh screenshots
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j2

source tests/e2e/lib.sh "$root/build/release/app/quorvale-dos-repair"
out="$root/docs/screenshots"
mkdir -p "$out"

# frame_of WINDOW: the window manager's frame around a client window, the
# ancestor that is a direct child of the root window.
frame_of() {
    local window=$1 parent rootwin
    rootwin=$(xwininfo -root | awk '/Window id:/ {print $4}')
    while :; do
        parent=$(xwininfo -children -id "$window" | awk '/Parent window id:/ {print $4}')
        [ -n "$parent" ] || fail "no parent for window $window"
        [ $((parent)) -eq $((rootwin)) ] && break
        window=$parent
    done
    echo "$window"
}

# shoot WINDOW NAME: saves the framed window as NAME.png. Chunks with dates
# are left out so that an unchanged picture keeps the same bytes.
shoot() {
    local frame
    frame=$(frame_of "$1")
    sleep 0.5 # let the window finish painting
    import -window "$frame" "png:$WORK/shot.png"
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
