#!/usr/bin/env bash
# Builds the Debian package from a Release build, installs it with apt as a
# user would, checks what it put on the machine, starts the installed program
# under X and quits it, then removes the package so the machine is left as it
# was. Run as root (or with sudo available).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh test

build=build/package
cmake --preset package >/dev/null
cmake --build "$build" -j2
rm -f "$build"/quorvale-dos-repair_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/quorvale-dos-repair_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "FAIL: expected one .deb in $build, found: ${debs[*]}" >&2
    exit 1
}
deb=$(realpath "${debs[0]}")

source tests/e2e/lib.sh /usr/bin/quorvale-dos-repair

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# A package left behind by an earlier run that died would hide a failing
# install; one that this run installed must go whatever happens below.
remove_package() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Status}' quorvale-dos-repair 2>/dev/null || true)
    if [ -n "$status" ] && [ "$status" != not-installed ]; then
        "${sudo[@]}" apt-get remove -y -qq quorvale-dos-repair >/dev/null
    fi
}
trap 'code=$?; remove_package || code=1; cleanup; exit $code' EXIT
remove_package

echo "Package: $deb"
dpkg-deb --field "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 qt6-qpa-plugins fonts-liberation; do
    grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
for field in Maintainer Section Description; do
    [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "the package has no $field"
done

"${sudo[@]}" apt-get install -y -qq "$deb" >"$WORK/apt.log" 2>&1 ||
    fail "apt-get install failed: $(cat "$WORK/apt.log")"

listed=$(dpkg -L quorvale-dos-repair)
desktop=/usr/share/applications/quorvale-dos-repair.desktop
for path in /usr/bin/quorvale-dos-repair "$desktop" \
    /usr/share/icons/hicolor/16x16/apps/quorvale-dos-repair.png \
    /usr/share/icons/hicolor/32x32/apps/quorvale-dos-repair.png \
    /usr/share/man/man1/quorvale-dos-repair.1.gz; do
    grep -qx -- "$path" <<<"$listed" || fail "dpkg -L does not list $path"
    [ -f "$path" ] || fail "$path is not on disk"
done
for size in 16 32; do
    cmp -s "packaging/icons/quorvale-dos-repair-$size.png" \
        "/usr/share/icons/hicolor/${size}x$size/apps/quorvale-dos-repair.png" ||
        fail "the installed $size x $size icon is not the program's icon"
done
desktop-file-validate "$desktop" || fail "$desktop does not validate"
gzip -t /usr/share/man/man1/quorvale-dos-repair.1.gz || fail "the man page is not gzip"
[ -x /usr/bin/quorvale-dos-repair ] || fail "/usr/bin/quorvale-dos-repair is not executable"

start_x
make_prefix
before=$(snapshot)
start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Tab space
expect_exit 0
[ "$(snapshot)" = "$before" ] || fail "quitting the installed program changed the Windows installation"

remove_package
[ ! -e /usr/bin/quorvale-dos-repair ] || fail "removing the package left /usr/bin/quorvale-dos-repair"
echo "PASS: package installs, starts from /usr/bin, quits with 0 and removes cleanly"
