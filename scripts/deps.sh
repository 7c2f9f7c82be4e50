#!/usr/bin/env bash
# Installs the Debian packages a step needs, skipping those already present,
# so that a second run costs nothing. Usage: scripts/deps.sh build|run|test|screenshots|bench
set -euo pipefail

build=(cmake g++ make qt6-base-dev libgl-dev)
runtime=(fonts-liberation libqt6widgets6)
x11=(xvfb xauth xdotool wmctrl metacity x11-utils x11-xserver-utils)
# Drives that stall or keep no permission bits, made for real through FUSE.
fuse=(pkg-config libfuse3-dev fuse3 fusefat dosfstools)
# Building the Debian package and checking it as Debian and freedesktop
# reviewers do.
package=(dpkg-dev debhelper fakeroot lintian appstream appstream-compose desktop-file-utils librsvg2-bin)
bench=(pkg-config strace valgrind libx11-dev libxft-dev libxcb1-dev libxcb-damage0-dev libxcb-xtest0-dev dbus)
accessibility=(at-spi2-core python3-pyatspi dbus dbus-x11)

case "${1:-}" in
build) wanted=("${build[@]}" "${runtime[@]}") ;;
run) wanted=("${build[@]}" "${runtime[@]}") ;;
test) wanted=("${build[@]}" "${runtime[@]}" "${x11[@]}" "${fuse[@]}" "${accessibility[@]}" "${package[@]}" file) ;;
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
# The compose tool recommends ffmpeg and optipng, which only screenshot
# videos and icon sizes need; the metadata check does without them.
lean=()
rest=()
for pkg in "${missing[@]}"; do
    if [ "$pkg" = appstream-compose ]; then lean+=("$pkg"); else rest+=("$pkg"); fi
done
[ ${#rest[@]} -eq 0 ] || "${sudo[@]}" apt-get install -y -qq "${rest[@]}"
[ ${#lean[@]} -eq 0 ] || "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${lean[@]}"
