#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage and checks it as Debian and
# freedesktop reviewers do: lintian, the desktop entry, the AppStream metadata
# and the catalogue a software centre would compose from it. Then, unless a
# quorvale-dos-repair is already on the machine, installs the package with apt
# as a user would, starts the installed program under X, quits it and purges
# the package again. A copy the user installed is never removed or replaced.
# Run as root (or with sudo available).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh test

app_id=example.quorvale.DosRepair
package=quorvale-dos-repair
deb=$(scripts/build-deb.sh | tail -n1)
changes=${deb%.deb}.changes
echo "Package: $deb"

source tests/e2e/lib.sh /usr/bin/quorvale-dos-repair

# Errors and warnings fail; informational tags are printed for the reader.
lintian --pedantic --display-info --fail-on error,warning "$changes" ||
    fail "lintian reports errors or warnings on $changes"

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 fonts-liberation; do
    grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# libqt6gui6 ships the platform plugins; a second package for them is noise.
! grep -qw qt6-qpa-plugins <<<"$depends" || fail "Depends names qt6-qpa-plugins: $depends"

installed_files=(
    /usr/bin/quorvale-dos-repair
    /usr/share/applications/$app_id.desktop
    /usr/share/metainfo/$app_id.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg
    /usr/share/man/man1/quorvale-dos-repair.1.gz
)
for size in 16 32 48 64 128; do
    installed_files+=("/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done

# check_tree ROOT: the files, icons and metadata below ROOT ("" for the
# machine itself) are complete and valid.
check_tree() {
    local tree=$1 file size report
    for file in "${installed_files[@]}"; do
        [ -f "$tree$file" ] || fail "$tree$file is missing"
    done
    [ -x "$tree/usr/bin/quorvale-dos-repair" ] || fail "$tree/usr/bin/quorvale-dos-repair is not executable"
    gzip -t "$tree/usr/share/man/man1/quorvale-dos-repair.1.gz" || fail "the man page is not gzip"
    # Every size is the scalable picture, rendered as scripts/draw-pictures.py does.
    for size in 16 32 48 64 128; do
        rsvg-convert --width "$size" --height "$size" --output "$WORK/icon.png" \
            "$tree/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
        cmp -s "$WORK/icon.png" "$tree/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" ||
            fail "the $size px icon is not the SVG rendered at $size px (run scripts/draw-pictures.py)"
    done
    report=$(desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" 2>&1) &&
        [ -z "$report" ] || fail "desktop-file-validate: $report"
    report=$(appstreamcli validate --no-net --no-color "$tree/usr/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
        fail "appstreamcli validate: $report"
    ! grep -q '^[EW]:' <<<"$report" || fail "appstreamcli validate: $report"
    echo "appstreamcli validate: $report"
}

dpkg-deb -x "$deb" "$WORK/root"
check_tree "$WORK/root"

# A software centre only lists a component whose catalogue entry survives
# composing: with its desktop entry and an icon of at least 64 px.
appstreamcli compose --no-net --no-color --origin "$package" --result-root="$WORK/catalogue" \
    "$WORK/root" >"$WORK/compose.log" 2>&1 || fail "appstreamcli compose: $(cat "$WORK/compose.log")"
catalogue=$(zcat "$WORK/catalogue/usr/share/swcatalog/xml/$package.xml.gz" 2>/dev/null || true)
grep -q "<id>$app_id</id>" <<<"$catalogue" ||
    fail "appstreamcli compose dropped $app_id: $(cat "$WORK/compose.log")"
grep -q '<icon type="cached" width="64" height="64">' <<<"$catalogue" ||
    fail "the composed catalogue has no 64 px icon for $app_id"

# Installing would replace whatever is there, and purging would remove it.
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
if [ -n "$status" ] && [ "$status" != not-installed ]; then
    echo "SKIP install test: $package is on this machine (dpkg status: $status); it is left as it is."
    exit 0
fi
for file in "${installed_files[@]}"; do
    if [ -e "$file" ]; then
        echo "SKIP install test: $file exists (installed without the package); it is left as it is."
        exit 0
    fi
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
purge_package() {
    "${sudo[@]}" apt-get purge -y -qq "$package" >"$WORK/purge.log" 2>&1 ||
        fail "apt-get purge $package failed: $(cat "$WORK/purge.log")"
}
# From here on the package is ours: it goes whatever happens below.
trap 'code=$?; (purge_package) || code=1; cleanup; exit $code' EXIT
"${sudo[@]}" apt-get install -y -qq "$deb" >"$WORK/apt.log" 2>&1 ||
    fail "apt-get install $deb failed: $(cat "$WORK/apt.log")"

listed=$(dpkg -L "$package")
for file in "${installed_files[@]}"; do
    grep -qx -- "$file" <<<"$listed" || fail "dpkg -L does not list $file"
done
check_tree ""

start_x
make_prefix
before=$(snapshot)
start_program
window=$(wait_window "$MAIN_TITLE")
press "$window" Tab space
expect_exit 0
[ "$(snapshot)" = "$before" ] || fail "quitting the installed program changed the Windows installation"

purge_package
trap cleanup EXIT
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after purging, $package is still $status"
[ ! -e /usr/bin/quorvale-dos-repair ] || fail "purging the package left /usr/bin/quorvale-dos-repair"
echo "PASS: package builds, passes lintian and AppStream checks, installs, starts from /usr/bin, quits with 0 and purges cleanly"
