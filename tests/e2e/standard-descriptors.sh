#!/usr/bin/env bash
# The program started with standard input, output or error closed (as "<&-",
# ">&-" or "2>&-" do). Each closed one is opened on /dev/null first thing, so
# that nothing the program opens later (Qt's X connection) takes its number
# and no record line is written into it: the restore completes,
# "Information" shows, and OK ends the program with 0.
source "$(dirname "$0")/lib.sh" "$1"
start_x
for closed in 0 1 2; do
    rm -rf "$WORK/prefix"
    make_prefix
    case $closed in
    0) QT_QPA_PLATFORM=xcb "$PROGRAM" <&- >"$WORK/program.log" 2>&1 & ;;
    1) QT_QPA_PLATFORM=xcb "$PROGRAM" >&- 2>"$WORK/program.log" & ;;
    2) QT_QPA_PLATFORM=xcb "$PROGRAM" 2>&- >"$WORK/program.log" & ;;
    esac
    PROGRAM_PID=$!
    PIDS+=("$PROGRAM_PID")
    press "$(wait_window "$MAIN_TITLE")" Return
    press "$(wait_window Information)" Return
    expect_exit 0
    cmp -s "$WINEPREFIX/drive_c/windows/repair/autoexec.nt" \
        "$WINEPREFIX/drive_c/windows/system32/autoexec.nt" ||
        fail "with descriptor $closed closed the start-up file was not restored"
done
echo "PASS"
