#!/usr/bin/env bash
# Installs the Debian packages a step needs, skipping those already present,
# so that a second run costs nothing. Usage: scripts/deps.sh build|run|test|screenshots|bench
set -euo pipefail

# The search reads the launchers' files with libyaml (Bottles, Lutris),
# SQLite (Lutris' game database) and zlib's CRC-32 (Steam's shortcut ids).
build=(cmake g++ make qt6-base-dev libgl-dev libyaml-dev libsqlite3-dev zlib1g-dev nlohmann-json3-dev)
runtime=(fonts-dejavu-core fonts-liberation libqt6widgets6 libyaml-0-2 libsqlite3-0 zlib1g)
# Openbox as the tests' window manager: metacity would bring zenity and with
# it WebKitGTK and FFmpeg.
x11=(xvfb xauth xdotool wmctrl openbox x11-utils x11-xserver-utils)
# Drives that stall, and the drives users keep installations on (FAT, exFAT,
# NTFS), each made for real from an image file and served through FUSE.
fuse=(pkg-config libfuse3-dev fuse3 fusefat dosfstools exfat-fuse exfatprogs ntfs-3g)
coverage=(gcovr)
# The optimised suite runs with the machine kept busy by stress-ng.
load=(stress-ng)
# Building the Debian package (with its build-time tests) and checking it as
# Debian and freedesktop reviewers do; its installation is tested by
# autopkgtest in a Debian made afresh by mmdebstrap.
package=(dpkg-dev build-essential debhelper fakeroot fonts-liberation lintian appstream appstream-compose
    desktop-file-utils librsvg2-bin mmdebstrap autopkgtest)
# The benchmark measures under metacity too, and stops a program at its first
# frame with gdb to read its peak memory.
bench=(pkg-config strace valgrind gdb libx11-dev libxft-dev libxcb1-dev libxcb-damage0-dev libxcb-xtest0-dev dbus metacity)
accessibility=(at-spi2-core python3-pyatspi dbus dbus-x11)

case "${1:-}" in
build) wanted=("${build[@]}" "${runtime[@]}") ;;
run) wanted=("${build[@]}" "${runtime[@]}") ;;
test) wanted=("${build[@]}" "${runtime[@]}" "${x11[@]}" "${fuse[@]}" "${coverage[@]}" "${load[@]}" "${accessibility[@]}" "${package[@]}" file clang-format jq ansible-core) ;;
package) wanted=("${build[@]}" "${package[@]}") ;;
screenshots) wanted=("${build[@]}" "${runtime[@]}" "${x11[@]}" imagemagick) ;;
bench) wanted=("${build[@]}" "${runtime[@]}" "${x11[@]}" "${bench[@]}") ;;
*)
    echo "usage: $0 build|run|test|package|screenshots|bench" >&2
    exit 2
    ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# Without Recommends: what a step needs is listed above, and the rest would more
# than double the download (g++ alone recommends enough to bring a video
# encoder). Among those left out: the compose tool's ffmpeg and optipng, which
# only screenshot videos and icon sizes need; what mmdebstrap and autopkgtest
# recommend for other modes (user namespaces, foreign architectures) and other
# test beds, which as root with a plain chroot they do without; Qt's extra
# platform plugins and GTK theme, which neither the demonstration nor the tests
# use; obconf and scrot with openbox. What another package only recommends and
# a step does need is named in its set: xauth (xvfb-run), exfatprogs,
# build-essential (dpkg-buildpackage), fakeroot.
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
