#!/usr/bin/env bash
# The drive table (drives.txt) for one kind of drive: a Windows installation
# (WINEPREFIX) that lives on a drive of that kind, made by drives.sh, and the
# table's rows for it, in order, each with the real program under X. After
# each row: the dialogs' titles in order, the record line on standard error,
# the start-up file's bytes and the attributes the drive keeps, the repair
# copy untouched, and nothing else in the system directory.
# Usage: drive-table.sh PROGRAM DRIVE (FUSEIMAGE in the environment, see
# drives.sh)
here=$(dirname "$0")
source "$here/lib.sh" "$1"
source "$here/drives.sh"
kind=${2:?usage: drive-table.sh PROGRAM DRIVE}
rows=$(awk -v kind="$kind" '$1 == kind' "$here/drives.txt")
[ -n "$rows" ] || fail "no rows for the drive '$kind' in drives.txt"
missing=$(drive_missing "$kind")
[ -z "$missing" ] || {
    echo "SKIP: a $kind drive needs $missing"
    exit 77
}

DOSATTRIB=0x22 # hidden and archive, on the damaged start-up file
# Random bytes, more than the full drive has room for, and not whole pages:
# the last page of the copy is read back from the drive itself.
REPAIR_SIZE=$((FULL_ROOM * 4 + 123))

# lay_installation DIR: a Windows installation on the drive, with a repair
# copy and a damaged start-up file marked hidden and archived where the drive
# keeps that attribute (DOSATTRIB_KEPT says whether it does).
lay_installation() {
    local c="$1/prefix/drive_c/windows"
    mkdir -p "$c/system32" "$c/repair"
    cp "$WORK/repair-copy" "$c/repair/autoexec.nt"
    cp "$WORK/damaged" "$c/system32/autoexec.nt"
    DOSATTRIB_KEPT=no
    python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", sys.argv[2].encode())' \
        "$c/system32/autoexec.nt" "$DOSATTRIB" 2>/dev/null && DOSATTRIB_KEPT=yes
    return 0
}

dos_attrib() {
    python3 -c 'import os, sys
try: print(os.getxattr(sys.argv[1], "user.DOSATTRIB").decode())
except OSError: print("none")' "$1"
}

# The rows' actions: action_NAME WINDOW drives the program from its main
# window up to the first dialog the row expects.
action_restore() {
    press "$1" Return
}

# next_dialog: the id and title of the next message dialog shown.
next_dialog() {
    local id deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name '^(Information|Warning|Error)$' 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && {
            echo "$id $(xdotool getwindowname "$id")"
            return 0
        }
        sleep "$POLL"
    done
    return 1
}

# confirm_dialogs TITLES: each dialog in turn (comma-separated), confirmed
# with Enter once it is the one expected.
confirm_dialogs() {
    local title id shown deadline titles
    IFS=, read -ra titles <<<"$1"
    for title in "${titles[@]}"; do
        read -r id shown <<<"$(next_dialog)" || fail "no '$title' dialog appeared"
        [ "$shown" = "$title" ] ||
            fail "the dialog '$shown' appeared where '$title' was expected: $(record_lines)"
        press "$id" Return
        deadline=$((SECONDS + PATIENCE))
        until window_gone "$title"; do
            [ $SECONDS -lt $deadline ] || fail "the '$title' dialog did not close"
            sleep "$POLL"
        done
    done
}

record_lines() {
    grep '^quorvale-dos-repair: ' "$WORK/program.log" || true
}

# check_row START-UP READ-ONLY DOSATTRIB OUTCOME DETAIL
check_row() {
    local startup=$1 readonly=$2 attrib=$3 outcome=$4 detail=$5 line mode
    line=$(record_lines)
    [ "$(grep -c . <<<"$line")" = 1 ] || fail "not one record line: $line"
    [[ $line == "quorvale-dos-repair: installation $WINEPREFIX: $outcome $system32/autoexec.nt: "* ]] ||
        fail "the record line does not say '$outcome $system32/autoexec.nt': $line"
    [[ $line == *"$detail"* ]] || fail "the record line does not say '$detail': $line"
    cmp -s "$WORK/$startup" "$system32/autoexec.nt" ||
        fail "the start-up file does not hold the $startup file"
    cmp -s "$WORK/repair-copy" "$repair" || fail "the repair copy changed"
    mode=$(stat -c %a "$system32/autoexec.nt")
    case $readonly in
    yes) [ -z "$(find "$system32/autoexec.nt" -perm /222)" ] || fail "the start-up file is writable ($mode)" ;;
    no) [ -n "$(find "$system32/autoexec.nt" -perm /200)" ] || fail "the start-up file is read-only ($mode)" ;;
    *) fail "read-only: 'yes' or 'no', not '$readonly'" ;;
    esac
    if [ "$attrib" = - ]; then
        [ "$DOSATTRIB_KEPT" = no ] || fail "the drive keeps user.DOSATTRIB, which the table says it does not"
    else
        [ "$DOSATTRIB_KEPT" = yes ] || fail "the drive keeps no user.DOSATTRIB, which the table says it does"
        [ "$(dos_attrib "$system32/autoexec.nt")" = "$attrib" ] ||
            fail "user.DOSATTRIB is '$(dos_attrib "$system32/autoexec.nt")', not '$attrib'"
    fi
    # A file removed while still open stays, renamed .fuse_hidden*, until the
    # daemon has heard that it was closed: given the time that takes.
    local deadline=$((SECONDS + PATIENCE))
    while [ -n "$(find "$system32" -name '.fuse_hidden*' -print -quit)" ] && [ $SECONDS -lt $deadline ]; do
        sleep "$POLL"
    done
    [ "$(ls -A "$system32")" = autoexec.nt ] || fail "stray files: $(ls -A "$system32" | tr '\n' ' ')"
}

head -c "$REPAIR_SIZE" /dev/urandom >"$WORK/repair-copy"
printf 'damaged' >"$WORK/damaged"
start_x
drive="$WORK/drive"
drive_mount "$kind" "$drive" lay_installation
export WINEPREFIX="$drive/prefix"
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"

number=0
while read -r -u 3 _ action dialogs startup readonly attrib outcome detail; do
    number=$((number + 1))
    outcome=${outcome//_/ }
    start_program
    window=$(wait_window "$MAIN_TITLE")
    "action_$action" "$window"
    confirm_dialogs "$dialogs"
    # A failure leaves the main window up: Quit.
    kill -0 "$PROGRAM_PID" 2>/dev/null && press "$(wait_window "$MAIN_TITLE")" Tab space
    expect_exit 0
    check_row "$startup" "$readonly" "$attrib" "$outcome" "$detail"
    echo "row $number ($action): $dialogs; $(record_lines)"
done 3<<<"$rows"
echo "PASS: $kind"
