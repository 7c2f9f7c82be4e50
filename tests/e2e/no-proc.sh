#!/usr/bin/env bash
# Without /proc (unmounted in a mount namespace) the program cannot read
# /proc/self/exe. It then starts no helper from a folder found from the
# working folder, where anyone may have put one: --list refuses with one line
# ("cannot tell where the program is installed: ...") and exit status 2, and
# "Restore Files" with that line and an error dialog; nothing runs, nothing
# changes. Needs root for the namespace.
source "$(dirname "$0")/lib.sh" "$1"
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    echo "SKIP: needs root, for a mount namespace"
    exit 77
fi
trap_folder="$WORK/trap"
mkdir -p "$trap_folder/bin" "$trap_folder/libexec/quorvale-dos-repair"
for helper in restore search; do
    printf '#!/bin/sh\ntouch %q\n' "$WORK/ran-$helper" >"$trap_folder/libexec/quorvale-dos-repair/$helper"
    chmod +x "$trap_folder/libexec/quorvale-dos-repair/$helper"
done
# The command run by unshare, in the trap's bin folder, without /proc (its
# own arguments, not this shell's).
# shellcheck disable=SC2016
without_proc='umount -l /proc && cd "$0" && exec "$@"'
# The AddressSanitizer build cannot end well without /proc: LeakSanitizer's
# check at exit reads it (as the runtime reads its options from it, so it
# cannot be turned off). The look-up itself is tested in every build
# (tst_helperprocess).
unshare -m sh -c "$without_proc" "$trap_folder/bin" "$PROGRAM" --version >/dev/null 2>&1 || {
    echo "SKIP: this build of the program does not end well without /proc (a sanitizer's runtime)"
    exit 77
}
refusal="^quorvale-dos-repair: cannot tell where the program is installed: /proc/self/exe cannot be read"

mkdir -p "$WORK/home"
code=0
HOME="$WORK/home" unshare -m sh -c "$without_proc" "$trap_folder/bin" "$PROGRAM" --list \
    >"$WORK/list.out" 2>"$WORK/list.err" || code=$?
[ "$code" = 2 ] || fail "--list ended with $code, not 2: $(cat "$WORK/list.err")"
grep -q "$refusal" "$WORK/list.err" || fail "--list did not say why: $(cat "$WORK/list.err")"
[ ! -s "$WORK/list.out" ] || fail "--list listed: $(cat "$WORK/list.out")"
[ ! -e "$WORK/ran-search" ] || fail "--list ran the search helper of the working folder"

start_x
make_prefix
before=$(snapshot)
QT_QPA_PLATFORM=xcb unshare -m sh -c "$without_proc" "$trap_folder/bin" "$PROGRAM" \
    >"$WORK/program.log" 2>&1 &
PROGRAM_PID=$!
PIDS+=("$PROGRAM_PID")
press "$(wait_window "$MAIN_TITLE")" Return
dialog=$(wait_window Error)
wait_until "the refusal's line" grep -q "$refusal" "$WORK/program.log"
press "$dialog" Return
press "$(wait_window "$MAIN_TITLE")" Tab space
expect_exit 0
[ ! -e "$WORK/ran-restore" ] || fail "the window ran the restore helper of the working folder"
[ ! -e "$WORK/ran-search" ] || fail "the window ran the search helper of the working folder"
[ "$(snapshot)" = "$before" ] || fail "the installation changed"
echo "PASS"
