#!/usr/bin/env bash
# What a screen reader hears: the real program under X with its accessibility
# bridge on, read through AT-SPI. Everything runs on a private D-Bus session
# (its own accessibility bus and registry, started by D-Bus activation), the
# window manager included: a client of another session could publish that
# session's accessibility bus on the X server, where Qt looks first.
if [ -z "${QDR_PRIVATE_BUS:-}" ]; then
    unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
    QDR_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh" "$1"
# Qt's AT-SPI bridge (in libQt6Gui) holds a copy of each key event until the
# registry has answered for it, and frees none whose window went meanwhile or
# that is still unanswered when the program ends; on a busy machine answers
# come late. Not ours to fix, and only this test runs the program with the
# bridge on: under LeakSanitizer, leaks through libQt6Gui are let pass here.
if [[ ${LSAN_OPTIONS:-} == *suppressions=* ]]; then
    suppressions=${LSAN_OPTIONS#*suppressions=}
    suppressions=${suppressions%%:*}
    { cat "$suppressions" && echo "leak:libQt6Gui.so"; } >"$WORK/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS/suppressions=$suppressions/suppressions=$WORK/lsan.supp}
fi
start_x
make_prefix
rm "$WINEPREFIX/drive_c/windows/repair/autoexec.nt"
# Debian's own Python, which has python3-pyatspi.
/usr/bin/python3 "$(dirname "$0")/accessibility.py" "$PROGRAM" ${2:+"$2"}
