#!/usr/bin/env bash
# At 200 % on a 1024x768 screen (512x384 of the program's own pixels) every
# window the program opens lies within the screen, frame included: the main
# window, the chooser among installations whose folders are long, the
# progress window, the Warning of a cancel, the Information of a restore, the
# none-found Error and the Error of a restore whose paths are too long for a
# line.
source "$(dirname "$0")/lib.sh" "$1"
export XVFB_SCREEN=1024x768 QT_SCALE_FACTOR=2
start_x
make_prefix
export HOME="$WORK/home"
long="an installation whose folder has a name long enough to want the whole width of a screen"
mkdir -p "$HOME/Games"
cp -a "$WINEPREFIX" "$HOME/Games/$long, the first"
mv "$WINEPREFIX" "$HOME/Games/$long, the second"
unset WINEPREFIX

# choose_and_restore: Enter in the main window, then in the chooser; the
# restore helper waits at the gate.
choose_and_restore() {
    press "$(wait_window "$MAIN_TITLE")" Return
    within_screen "Choose Installation"
    press "$(wait_window "Choose Installation")" Return
    helper_at_gate >/dev/null
}

gated_program
start_program "$GATED_PROGRAM"
within_screen "$MAIN_TITLE"
choose_and_restore
within_screen "Restore Files"
press "$(wait_window "Restore Files")" Escape
within_screen Warning
open_gate
press "$(wait_window Warning)" Return
wait_until "the close of the Warning dialog" window_gone Warning
choose_and_restore
open_gate
within_screen Information
press "$(wait_window Information)" Return
expect_exit 0

# an_error_within_screen: Restore Files ends in an Error dialog, which must lie
# within the screen; then Quit.
an_error_within_screen() {
    start_program
    press "$(wait_window "$MAIN_TITLE")" Return
    within_screen Error
    press "$(wait_window Error)" Return
    wait_until "the close of the Error dialog" window_gone Error
    press "$(wait_window "$MAIN_TITLE")" Tab space
    expect_exit 0
}

# None found: the places searched, in a text field.
rm -rf "$HOME/Games"
an_error_within_screen

# A restore that fails on a path longer than a line: no repair copy.
export WINEPREFIX="$WORK/$(printf 'AFolderNameWithNoPlaceToBreakIt%.0s' 1 2 3 4 5)/prefix"
mkdir -p "$WINEPREFIX/drive_c/windows/system32"
an_error_within_screen
echo "PASS"
