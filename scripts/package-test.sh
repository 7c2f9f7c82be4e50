#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage (its unit tests run during
# the build) and checks it as Debian and freedesktop reviewers do: lintian,
# the desktop entry, the AppStream metadata and the catalogue a software
# centre would compose from it. Then tests it as installed, with autopkgtest
# in a throwaway Debian 12 (scripts/autopkgtest-chroot.sh), which also purges
# it and what its installation pulled in and checks that nothing is left: this
# machine's packages are never touched.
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

# The unit tests ran during the build, optimised as Debian builds them.
tested=$(grep -E '^[0-9]+% tests passed' build/deb/build.log) ||
    fail "the package build ran no tests (log: build/deb/build.log)"
echo "Build-time tests: $tested"

# Errors and warnings fail; informational tags are printed for the reader.
# lintian leaves its ELF caches behind in TMPDIR: ours goes with the test.
TMPDIR=$WORK lintian --pedantic --display-info --fail-on error,warning "$changes" ||
    fail "lintian reports errors or warnings on $changes"

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 fonts-liberation; do
    grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# libqt6gui6 ships the platform plugins; a second package for them is noise.
! grep -qw qt6-qpa-plugins <<<"$depends" || fail "Depends names qt6-qpa-plugins: $depends"
# Qt's Wayland platform plugin, for sessions without an X server.
recommends=$(dpkg-deb --field "$deb" Recommends)
grep -qw qt6-wayland <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"

# The helpers where Debian keeps what a program runs for itself.
helpers=(/usr/libexec/quorvale-dos-repair/restore /usr/libexec/quorvale-dos-repair/search)
installed_files=(
    /usr/bin/quorvale-dos-repair
    "${helpers[@]}"
    /usr/share/applications/$app_id.desktop
    /usr/share/metainfo/$app_id.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg
    /usr/share/man/man1/quorvale-dos-repair.1.gz
)
for size in 16 32 48 64 128; do
    installed_files+=("/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done

# The addresses in the metainfo, checked over the network by the validator.
# Reserved names (RFC 2606) are placeholders that can never resolve.
check_addresses() {
    local metainfo=$1 report
    ! grep -Eo 'https?://[^/<"]*\.(example|invalid|test|localhost)[/<"]' "$metainfo" ||
        fail "$metainfo names an address on a reserved domain, which never resolves: give the project's real one"
    if report=$(appstreamcli validate --no-color "$metainfo" 2>&1); then
        echo "appstreamcli validate (with network checks): $(tail -n1 <<<"$report")"
    elif ! grep '^[EW]:' <<<"$report" | grep -qvE 'url-not-reachable|screenshot-image-not-found'; then
        echo "NOTE: the metainfo's addresses cannot be checked from this machine (it reaches no" \
            "web site but Debian's archive); appstreamcli validate says: $report"
    else
        fail "appstreamcli validate: $report"
    fi
}

# check_tree ROOT: the files, icons and metadata below ROOT are complete and valid.
check_tree() {
    local tree=$1 file size report
    for file in "${installed_files[@]}"; do
        [ -f "$tree$file" ] || fail "$tree$file is missing"
    done
    for file in /usr/bin/quorvale-dos-repair "${helpers[@]}"; do
        [ -x "$tree$file" ] || fail "$tree$file is not executable"
    done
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
    report=$(appstreamcli validate --pedantic --no-net --no-color "$tree/usr/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
        fail "appstreamcli validate: $report"
    ! grep -q '^[EW]:' <<<"$report" || fail "appstreamcli validate: $report"
    echo "appstreamcli validate --pedantic: $report"
    check_addresses "$tree/usr/share/metainfo/$app_id.metainfo.xml"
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
! grep -q '^[EW]:' "$WORK/compose.log" || fail "appstreamcli compose: $(cat "$WORK/compose.log")"

# The package as installed, in a throwaway Debian: the tests of debian/tests
# run from a clean copy of the tree, as from an unpacked source package.
scripts/copy-tree.sh "$WORK/source"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" scripts/autopkgtest-chroot.sh "$deb" "$WORK/source"
echo "PASS: package builds with its tests passing, passes lintian and AppStream checks, and installs, runs and purges cleanly"
