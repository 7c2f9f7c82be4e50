#!/usr/bin/env bash
# An installation whose system directory belongs to another user is refused,
# as Wine does, even where its top folder is the caller's: the real program
# shows the error, changes nothing, and its window stays until "Quit". Root
# is told to run the tool as the owner; an ordinary user whose installation
# an earlier "sudo wine" left to root is given the command that gives it back.
source "$(dirname "$0")/lib.sh" "$1"
[ "$(id -u)" = 0 ] || {
    echo "SKIP: giving the installation another owner needs root"
    exit 77
}
command -v setpriv >/dev/null || fail "setpriv (util-linux) is needed"
start_x
make_prefix

# refused ERROR-LINE [RUN-AS...]: the program, started with RUN-AS in front,
# refuses the restore with ERROR-LINE on standard error, changes nothing and
# ends on "Quit".
refused() {
    local line=$1
    shift
    local before
    before=$(snapshot)
    start_program "$@"
    window=$(wait_window "$MAIN_TITLE")
    press "$window" Return
    dialog=$(wait_window Error)
    [ "$(snapshot)" = "$before" ] || fail "the refused installation changed"
    press "$dialog" Return
    wait_until "the close of the Error dialog" window_gone Error
    window=$(wait_window "$MAIN_TITLE")
    press "$window" Tab space
    expect_exit 0
    [ "$(snapshot)" = "$before" ] || fail "the refused installation changed"
    grep -qF -- "$line" "$WORK/program.log" ||
        fail "no line on standard error for the refusal: $(cat "$WORK/program.log")"
}

chown -R 65534:65534 "$WINEPREFIX/drive_c"
owner=$(id -nu 65534)
refused "installation $WINEPREFIX: not restored $WINEPREFIX/drive_c/windows/system32/autoexec.nt: System Files could not be restored. The Windows installation belongs to another user. The system directory $WINEPREFIX/drive_c/windows/system32 belongs to the user $owner, but this tool is running as root. A start-up file restored now would belong to root, not to $owner; like Wine, the tool does not work on another user's installation. Run the tool as $owner (log in as $owner and start it from the menu or a terminal). Nothing was changed."

# The installation is the spare user's but for its system directory, root's
# since an earlier "sudo wine"; the tool runs as the spare user.
chmod 0711 "$WORK" # the spare user passes through to its installation
mkdir -p "$WORK/runtime" "$WORK/gcov"
chown -R 65534:65534 "$WINEPREFIX" "$WORK/runtime" "$WORK/gcov"
chmod 0700 "$WORK/runtime"
chown 0:0 "$WINEPREFIX/drive_c/windows/system32"
wrapper="$WORK/as-user"
# A coverage build's counts go to a folder of the user's, not into the build tree.
printf '#!/bin/sh\nexec env XDG_RUNTIME_DIR=%q GCOV_PREFIX=%q setpriv --reuid=65534 --regid=65534 --clear-groups %q "$@"\n' \
    "$WORK/runtime" "$WORK/gcov" "$PROGRAM" >"$wrapper"
chmod +x "$wrapper"
refused "The system directory $WINEPREFIX/drive_c/windows/system32 belongs to the user root, but this tool is running as $owner. A start-up file restored now would belong to $owner, not to root; like Wine, the tool does not work on another user's installation. This usually comes from an earlier sudo wine, which leaves the files it writes to root. To give the installation back to you, run in a terminal: sudo chown -R $owner: $WINEPREFIX and then run this tool again. Nothing was changed." "$wrapper"
echo "PASS"
