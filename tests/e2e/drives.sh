# Drives for the end-to-end tests, each made by the test itself: an image file
# in $WORK, formatted by its mkfs and served by its FUSE daemon (no kernel
# module, no loop device, no mount of a block device), or a folder of the
# test. On every way out of the test (lib.sh's cleanup) each drive is
# unmounted and its daemon has ended.
# Usage: source drives.sh, after lib.sh. FUSEIMAGE: the library that lets
# exfat-fuse serve an image file (tests/support/fuseimage.c).
#
# The kinds:
#   plain     a folder of the test's own (its file system: tmpfs or the disk)
#   fat       FAT (mkfs.fat) served read-write by fusefat
#   exfat     exFAT (mkfs.exfat) served by exfat-fuse
#   ntfs      NTFS (mkntfs) served by ntfs-3g
#   readonly  fat, served read-only once laid out
#   full      fat, small, filled once laid out until $FULL_ROOM bytes are free
PATH=$PATH:/usr/sbin:/sbin
FULL_ROOM=${FULL_ROOM:-262144}
declare -A DRIVE_DAEMON=() # mount point -> the PID of the daemon serving it
AT_EXIT+=(drive_unmount_all)

# drive_missing KIND: what this machine lacks to make KIND, empty when
# nothing.
drive_missing() {
    local tools=() missing=() tool
    case $1 in
    plain) return 0 ;;
    fat | readonly | full) tools=(mkfs.fat fusefat) ;;
    exfat) tools=(mkfs.exfat mount.exfat-fuse) ;;
    ntfs) tools=(mkntfs ntfs-3g) ;;
    *) fail "unknown drive kind '$1'" ;;
    esac
    [ -r /dev/fuse ] && [ -w /dev/fuse ] || missing+=(/dev/fuse)
    for tool in "${tools[@]}" fusermount3; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if [ "$1" = exfat ]; then
        [ -r "${FUSEIMAGE:-}" ] || missing+=("the fuseimage library (FUSEIMAGE)")
        # As another user exfat-fuse goes through fusermount, which refuses
        # the block-device mount it asks for.
        [ "$(id -u)" = 0 ] || missing+=("root (exfat-fuse serves an image file only to root)")
    fi
    echo "${missing[*]}"
}

# drive_mount KIND DIR [LAY]: a drive of KIND at DIR, which it makes. LAY (a
# command, given DIR) lays out what the drive holds while it is writable.
drive_mount() {
    local kind=$1 dir=$2 lay=${3:-true}
    local image="$WORK/$(basename "$dir").img"
    mkdir -p "$dir"
    case $kind in
    plain) "$lay" "$dir" ;;
    fat | exfat | ntfs)
        drive_format "$kind" "$image" 64M
        drive_serve "$kind" "$image" "$dir" rw
        "$lay" "$dir"
        ;;
    readonly)
        drive_format fat "$image" 64M
        drive_serve fat "$image" "$dir" rw
        "$lay" "$dir"
        drive_unmount "$dir"
        drive_serve fat "$image" "$dir" ro
        ;;
    full)
        drive_format fat "$image" 4M
        drive_serve fat "$image" "$dir" rw
        "$lay" "$dir"
        drive_fill "$dir"
        ;;
    *) fail "unknown drive kind '$kind'" ;;
    esac
}

# drive_format FS IMAGE SIZE
drive_format() {
    local command
    truncate -s "$3" "$2"
    case $1 in
    fat) command=(mkfs.fat -n DRIVE "$2") ;;
    exfat) command=(mkfs.exfat -L DRIVE "$2") ;;
    # -F: an image file, not a partition; -Q: nothing to zero in a new file.
    ntfs) command=(mkntfs -F -Q -L DRIVE "$2") ;;
    esac
    "${command[@]}" >"$WORK/mkfs.log" 2>&1 || fail "${command[*]} failed: $(cat "$WORK/mkfs.log")"
}

# drive_serve FS IMAGE DIR rw|ro: the file system's daemon, in the
# foreground of a job of this shell, so that it is known to have ended.
drive_serve() {
    local fs=$1 image=$2 dir=$3 mode=$4 log="$WORK/$(basename "$3")-daemon.log" command pid
    case $fs:$mode in
    # fusefat writes only with rw+; without it, it serves read-only.
    fat:rw) command=(fusefat -f -o rw+ "$image" "$dir") ;;
    fat:ro) command=(fusefat -f -o ro "$image" "$dir") ;;
    # -d keeps it in the foreground (and logs every request).
    exfat:*) command=(env LD_PRELOAD="$FUSEIMAGE" mount.exfat-fuse -d -o "$mode" "$image" "$dir") ;;
    ntfs:*) command=(ntfs-3g -o "no_detach,$mode" "$image" "$dir") ;;
    esac
    "${command[@]}" >"$log" 2>&1 &
    pid=$!
    DRIVE_DAEMON[$dir]=$pid
    local deadline=$((SECONDS + PATIENCE))
    while [ $SECONDS -lt $deadline ]; do
        mountpoint -q "$dir" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep "$POLL"
    done
    fail "${command[*]} did not mount: $(tail -n 20 "$log")"
}

# drive_fill DIR: fills the drive until $FULL_ROOM bytes are free.
drive_fill() {
    dd if=/dev/zero of="$1/filler" bs=64K status=none 2>/dev/null || true
    local size
    size=$(stat -c %s "$1/filler")
    [ "$size" -gt "$FULL_ROOM" ] || fail "the drive at $1 held only $size bytes more"
    truncate -s $((size - FULL_ROOM)) "$1/filler"
}

# drive_holders DIR: the processes with a file or their folder on the drive.
drive_holders() {
    local proc
    for proc in /proc/[0-9]*; do
        find "$proc/cwd" "$proc/fd" -maxdepth 1 \( -lname "$1" -o -lname "$1/*" \) -print -quit 2>/dev/null |
            grep -q . &&
            printf '%s[%s] ' "$(cat "$proc/comm" 2>/dev/null)" "${proc#/proc/}"
    done
    return 0
}

# drive_unmount DIR: the drive goes, and its daemon with it (killed if it
# has not ended $PATIENCE seconds after the unmount). A drive still in use
# is unmounted lazily, and who used it is told.
drive_unmount() {
    local dir=$1 pid=${DRIVE_DAEMON[$1]:-} deadline=$((SECONDS + PATIENCE))
    [ -n "$pid" ] || return 0
    if mountpoint -q "$dir" && ! fusermount3 -u "$dir" 2>/dev/null; then
        echo "note: $dir still in use by $(drive_holders "$dir"); unmounted lazily" >&2
        fusermount3 -u -z "$dir"
    fi
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        sleep "$POLL"
    done
    kill -0 "$pid" 2>/dev/null &&
        echo "note: the daemon serving $dir had not ended $PATIENCE s after the unmount: killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset "DRIVE_DAEMON[$dir]"
}

# drive_kill DIR: the daemon serving the drive at DIR killed (SIGKILL), as
# when it crashes: the drive is gone at once, every call on it failing, and
# its mount is then taken away (lazily, should a process still hold a file
# there).
drive_kill() {
    local dir=$1 pid=${DRIVE_DAEMON[$1]:-}
    [ -n "$pid" ] || fail "no daemon serves $dir"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    unset "DRIVE_DAEMON[$dir]"
    fusermount3 -u -z "$dir" 2>/dev/null || true
}

# drive_serve_again KIND DIR: the drive of KIND made at DIR served again from
# its image, read-write, as after plugging it in again.
drive_serve_again() {
    local fs=$1
    case $1 in readonly | full) fs=fat ;; esac
    drive_serve "$fs" "$WORK/$(basename "$2").img" "$2" rw
}

drive_unmount_all() {
    local dir
    for dir in "${!DRIVE_DAEMON[@]}"; do drive_unmount "$dir"; done
}
