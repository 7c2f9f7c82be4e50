#!/usr/bin/env bash
# Tests the Debian package as installed, the Debian way, in a throwaway
# Debian 12 so that this machine's packages are never touched. There, DEB is
# first installed with apt as a user would, then purged together with every
# package its installation pulled in, and the throwaway Debian must hold the
# very packages it held before, with none of the package's files; then
# autopkgtest installs it again and runs the tests of SOURCE-TREE/debian/tests.
#
# The throwaway Debian is unpacked from a minimal base that mmdebstrap makes
# and that is kept between runs outside the clone (QDR_CACHE_DIR, default
# ~/.cache/quorvale-dos-repair; remade when a week old), with the packages
# apt downloads. It runs as a plain chroot (autopkgtest-virt-chroot) inside
# namespaces of its own: its mounts, processes and shared memory end with it,
# and it is deleted afterwards.
# Needs root. Usage: scripts/autopkgtest-chroot.sh DEB SOURCE-TREE
set -euo pipefail

package=quorvale-dos-repair
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# in_testbed COMMAND...: runs a command in the throwaway Debian.
in_testbed() {
    chroot "$testbed" "$@"
}

# quietly COMMAND...: runs a command in the throwaway Debian, showing what it
# said only when it fails.
quietly() {
    in_testbed "$@" >"$log" 2>&1 || {
        cat "$log" >&2
        fail "in the throwaway Debian: $*"
    }
}

# installed: the throwaway Debian's packages, versions and states.
installed() {
    in_testbed dpkg-query -W -f='${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n' | sort
}

# Runs inside the namespaces: gives the throwaway Debian what a booted system
# has, then tests there. Usage: ... --inside TESTBED DEB SOURCE-TREE ARCHIVES OUTPUT
inside() {
    testbed=$1
    local deb=$2 tree=$3 archives=$4 output=$5
    mount -t proc proc "$testbed/proc"
    mount --rbind /sys "$testbed/sys"
    mount --rbind /dev "$testbed/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$testbed/dev/shm"
    mount -t tmpfs tmpfs "$testbed/run"
    mount --bind "$archives" "$testbed/var/cache/apt/archives"
    cp -L /etc/resolv.conf "$testbed/etc/resolv.conf"
    # Thrown away afterwards: dpkg need not flush each file to disk.
    echo force-unsafe-io >"$testbed/etc/dpkg/dpkg.cfg.d/unsafe-io"
    log=$output.apt.log

    echo "Bringing the throwaway Debian up to date"
    quietly apt-get update
    quietly apt-get dist-upgrade -y
    install_and_purge "$deb"

    echo "autopkgtest (virtualisation server: chroot)"
    autopkgtest --output-dir "$output" "$deb" "$tree/" -- chroot "$testbed" \
        >"$output.log" 2>&1 || {
        tail -n 60 "$output.log" >&2
        fail "autopkgtest failed"
    }
    grep -E '^[a-z0-9_-]+ +(PASS|FAIL|SKIP|FLAKY)' "$output/summary" || true
    quietly apt-get autoclean
}

# install_and_purge DEB: installs the package with apt as a user would (with
# what it recommends), purges it and what its installation pulled in, and
# fails unless the throwaway Debian then holds the very packages it held
# before and none of the package's files.
install_and_purge() {
    local before after pulled files file left=()
    before=$(installed)
    cp "$1" "$testbed/tmp/"
    quietly apt-get install -y "/tmp/$(basename "$1")"
    rm "$testbed/tmp/$(basename "$1")"
    pulled=$(comm -13 <(echo "$before") <(installed) | wc -l)
    files=$(in_testbed dpkg-query -L "$package")
    quietly apt-get purge -y "$package"
    quietly apt-get autoremove --purge -y
    after=$(installed)
    [ "$after" = "$before" ] || fail "after purging $package and what its installation pulled in, \
the packages differ from those before it was installed:
$(diff <(echo "$before") <(echo "$after") || true)"
    while IFS= read -r file; do
        [ -f "$testbed$file" ] || [ -L "$testbed$file" ] && left+=("$file")
    done <<<"$files"
    [ ${#left[@]} -eq 0 ] || fail "purging $package left ${left[*]}"
    echo "apt-get install: $package and $((pulled - 1)) packages it pulled in; purged with them," \
        "the throwaway Debian holds the $(wc -l <<<"$before") packages it held before"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit 0
fi

[ $# -eq 2 ] || {
    echo "usage: $0 DEB SOURCE-TREE" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || fail "$0 needs root (for chroot and mount)"
deb=$(realpath "$1")
tree=$(realpath "$2")
[ -f "$deb" ] || fail "no package $deb"
[ -f "$tree/debian/tests/control" ] || fail "$tree has no debian/tests/control"

cache=${QDR_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvale-dos-repair}
arch=$(dpkg --print-architecture)
base=$cache/bookworm-$arch-minbase.tar
archives=$cache/archives
mkdir -p "$archives/partial"
if [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +6)" ]; then
    echo "Making the minimal Debian 12 base with mmdebstrap: $base"
    # From the archive this machine's own apt uses, the updates and security
    # suites of the release included.
    mmdebstrap --quiet --variant=minbase --format=tar --architectures="$arch" bookworm "$base.new" \
        "deb http://deb.debian.org/debian bookworm main" \
        "deb http://deb.debian.org/debian bookworm-updates main" \
        "deb http://deb.debian.org/debian-security bookworm-security main" ||
        fail "mmdebstrap could not make the base (is Debian's archive reachable?)"
    mv "$base.new" "$base"
fi

work=$(mktemp -d)
testbed=$work/testbed
# Whatever happens, nothing is mounted in this namespace, so the removal stays
# inside the throwaway tree.
trap 'rm -rf --one-file-system "$work"' EXIT
mkdir "$testbed"
tar -xf "$base" -C "$testbed"
unshare --mount --propagation private --pid --fork --ipc -- \
    "$0" --inside "$testbed" "$deb" "$tree" "$archives" "$work/autopkgtest"
# What the tests left for a person to look at (a screenshot of the chooser),
# beside the package.
artifacts=$(dirname "$deb")/autopkgtest-artifacts
rm -rf "$artifacts"
cp -r "$work/autopkgtest/artifacts" "$artifacts" 2>/dev/null && echo "Artifacts: $artifacts"
echo "PASS: in a throwaway Debian 12 the package installs, purges without a trace, and passes autopkgtest"
