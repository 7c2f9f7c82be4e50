#!/usr/bin/env bash
# The drive table (drives.txt) for one kind of drive: a Windows installation
# (WINEPREFIX) that lives on a drive of that kind, made by drives.sh, and the
# table's rows for it, in order, each with the real program under X; a row
# that stops the copy mid-way runs it laid out as installed with its copy
# held at a gate (lib.sh gated_program). After each row: the dialogs' titles
# in order, the record lines on standard error, the start-up file's bytes and
# the attributes the drive keeps, the repair copy untouched, and nothing else
# in the system directory but the stages the record lines name as left
# behind (which are then deleted, as the user is told they may be).
# Usage: drive-table.sh PROGRAM DRIVE (FUSEIMAGE in the environment, see
# drives.sh; RESTORE_HELPER_WITH_FAULTS and SEARCH_HELPER, see lib.sh)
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
# window up to the first dialog the row expects. PROGRAM_OF_ACTION names the
# program each starts: the one under test, or the gated copy (lib.sh
# gated_program), whose helper waits at the gate before it copies a byte.
declare -A PROGRAM_OF_ACTION=([restore]=program [cancel]=gated [kill]=gated [daemon]=gated)

action_restore() {
    press "$1" Return
}

# stage_of_helper: the stage the helper at the gate has made, by its name in
# the system directory; empty where it is nameless (O_TMPFILE).
stage_of_helper() {
    local stage
    stage=$(find "$system32" -maxdepth 1 -name '.~qdr-*.tmp' -print)
    [ "$(grep -c . <<<"$stage")" -le 1 ] || fail "more than one stage: $stage"
    echo "$stage"
}

# Cancel while the copy waits at the gate: Escape in the progress window.
# The gate stays shut until the program has stopped waiting for the copy
# (its dialog shows), so that the dialog is the one for a copy that did not
# go on; then the copy, let go, stops as cancelled and removes its stage.
action_cancel() {
    press "$1" Return
    helper_at_gate >/dev/null
    STAGE=$(stage_of_helper)
    press "$(wait_window "Restore Files")" Escape
    next_dialog >/dev/null || fail "no dialog followed the cancel"
    open_gate
}

# The copy's process killed (SIGKILL) while it waits at the gate, its stage
# made and nothing copied yet.
action_kill() {
    local helper
    press "$1" Return
    helper=$(helper_at_gate)
    STAGE=$(stage_of_helper)
    kill -KILL "$helper"
}

# The drive's daemon killed (SIGKILL) while the copy waits at the gate, its
# stage made and nothing copied yet; the gate then opened, so that the copy
# goes on against a drive that is gone. Once the row's dialogs are confirmed
# the drive is served again from its image (after_daemon), and the row is
# checked against what the disk holds.
action_daemon() {
    press "$1" Return
    helper_at_gate >/dev/null
    STAGE=$(stage_of_helper)
    drive_kill "$drive"
    open_gate
}

after_daemon() {
    drive_serve_again "$kind" "$drive"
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

# main_window_or_end: prints the main window's id once it shows, or returns 1
# once the program has ended, whichever comes first.
main_window_or_end() {
    local id deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name "^$MAIN_TITLE\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && {
            echo "$id"
            return 0
        }
        kill -0 "$PROGRAM_PID" 2>/dev/null || return 1
        sleep "$POLL"
    done
    fail "the main window did not show, nor did the program end"
}

record_lines() {
    grep '^quorvale-dos-repair: ' "$WORK/program.log" || true
}

# check_lines OUTCOME DETAIL: a record line for each part of DETAIL
# ("|" between them), each with OUTCOME and its part, or ending with it where
# the part ends with "$"; %D in a part stands for the system directory, %S
# for the stage the helper made.
check_lines() {
    local outcome=$1 lines line part parts=() i=0
    IFS='|' read -ra parts <<<"$2"
    lines=$(record_lines)
    [ "$(grep -c . <<<"$lines")" = ${#parts[@]} ] ||
        fail "not ${#parts[@]} record lines: $lines"
    while IFS= read -r line; do
        part=${parts[i]//%D/$system32}
        part=${part//%S/$STAGE}
        i=$((i + 1))
        [[ $line == "quorvale-dos-repair: installation $WINEPREFIX: $outcome $system32/autoexec.nt: "* ]] ||
            fail "record line $i does not say '$outcome $system32/autoexec.nt': $line"
        if [[ $part == *'$' ]]; then
            [[ $line == *"${part%'$'}" ]] || fail "record line $i does not end '${part%'$'}': $line"
        else
            [[ $line == *"$part"* ]] || fail "record line $i does not say '$part': $line"
        fi
    done <<<"$lines"
}

# check_row START-UP READ-ONLY DOSATTRIB OUTCOME DETAIL
check_row() {
    local startup=$1 readonly=$2 attrib=$3 outcome=$4 detail=$5 mode
    check_lines "$outcome" "$detail"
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
    # Beside the start-up file, exactly the stages the record lines name as
    # left behind: the words match the disk. The user, told so, deletes them.
    local left named
    left=$(ls -A "$system32" | grep -vx autoexec.nt || true)
    named=$(record_lines | grep -o 'left behind; you may delete [^:]*:.*' |
        grep -o '\.~qdr-[0-9a-f]\{16\}\.tmp' | sort -u || true)
    [ "$left" = "$named" ] ||
        fail "beside the start-up file: '$left'; named as left behind: '$named'; after: $(record_lines)"
    (cd "$system32" && rm -f -- $named)
}

head -c "$REPAIR_SIZE" /dev/urandom >"$WORK/repair-copy"
printf 'damaged' >"$WORK/damaged"
start_x
drive="$WORK/drive"
drive_mount "$kind" "$drive" lay_installation
export WINEPREFIX="$drive/prefix"
system32="$WINEPREFIX/drive_c/windows/system32"
repair="$WINEPREFIX/drive_c/windows/repair/autoexec.nt"

# lines_at_least N: the program and its copies have written N record lines.
lines_at_least() {
    [ "$(record_lines | grep -c .)" -ge "$1" ]
}

number=0
while read -r -u 3 _ action dialogs startup readonly attrib outcome detail; do
    number=$((number + 1))
    started=$SECONDS
    outcome=${outcome//_/ }
    STAGE=""
    case ${PROGRAM_OF_ACTION[$action]:-} in
    program) start_program ;;
    gated)
        [ -n "${GATED_PROGRAM:-}" ] || gated_program
        start_program "$GATED_PROGRAM"
        ;;
    *) fail "unknown action '$action'" ;;
    esac
    window=$(wait_window "$MAIN_TITLE")
    "action_$action" "$window"
    confirm_dialogs "$dialogs"
    # A failure leaves the main window up: Quit. A restore closes it, and the
    # program ends on its own, however long its way out takes.
    if window=$(main_window_or_end); then press "$window" Tab space; fi
    expect_exit 0
    # A copy let go after its dialog records its own end when it returns.
    lines=$(($(tr -cd '|' <<<"$detail" | wc -c) + 1))
    wait_until "record line $lines of row $number" lines_at_least "$lines"
    ! declare -F "after_$action" >/dev/null || "after_$action"
    check_row "$startup" "$readonly" "$attrib" "$outcome" "$detail"
    echo "row $number ($action, $((SECONDS - started)) s): $dialogs; $(record_lines)"
done 3<<<"$rows"
echo "PASS: $kind"
