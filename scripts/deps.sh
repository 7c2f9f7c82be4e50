#!/usr/bin/env bash
# Installs the Debian packages a step needs, skipping those already present,
# so that a second run costs nothing. Usage: scripts/deps.sh build|run|test|package|screenshots
set -euo pipefail

build=(cmake g++ make qt6-base-dev libgl-dev)
runtime=(fonts-liberation libqt6widgets6 qt6-qpa-plugins)
x11=(xvfb xauth xdotool metacity x11-utils x11-xserver-utils)
accessibility=(at-spi2-core python3-pyatspi dbus dbus-x11)

case "${1:-}" in
build) wanted=("${build[@]}" "${runtime[@]}") ;;
run) wanted=("${build[@]}" "${runtime[@]}") ;;
test) wanted=("${build[@]}" "${runtime[@]}" "${x11[@]}" "${accessibility[@]}" dpkg-dev file fakeroot desktop-file-utils) ;;
screenshots) wanted=("${build[@]}" "${runtime[@]}" "${x11[@]}" imagemagick) ;;
*)
    echo "usage: $0 build|run|test|screenshots" >&2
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
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
