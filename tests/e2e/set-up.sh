#!/usr/bin/env bash
# The newcomer's set-up: scripts/deps.sh for each step, run against an apt-get
# and a dpkg-query of the test's own (every package missing, every install
# recorded), installs without Recommends, and names itself what a step needs
# that its other packages only recommend. The README says how to watch the
# tool with no display (xvfb-run, and the package that has it).
source "$(dirname "$0")/lib.sh" "$1"
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$WORK/bin"
cat >"$WORK/bin/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$WORK/bin/apt-get" <<FAKE
#!/bin/sh
[ "\$1" = update ] || [ "\$1" = -qq ] || echo "\$*" >>"$WORK/installs"
FAKE
cat >"$WORK/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
chmod +x "$WORK/bin/"*

# step: what the packages a step installs must include beyond its own list's
# Depends (each needed, and only recommended by another).
while read -r step needed; do
    : >"$WORK/installs"
    PATH="$WORK/bin:$PATH" bash "$root/scripts/deps.sh" "$step" >/dev/null ||
        fail "scripts/deps.sh $step failed"
    [ -s "$WORK/installs" ] || fail "scripts/deps.sh $step installed nothing"
    while read -r line; do
        [[ " $line " == *" install "* ]] || fail "scripts/deps.sh $step ran apt-get $line"
        [[ " $line " == *" --no-install-recommends "* ]] ||
            fail "scripts/deps.sh $step installs with Recommends: apt-get $line"
    done <"$WORK/installs"
    for package in $needed; do
        grep -qw -- "$package" "$WORK/installs" ||
            fail "scripts/deps.sh $step does not install $package: $(cat "$WORK/installs")"
    done
    echo "scripts/deps.sh $step: $(wc -w <"$WORK/installs") words, no Recommends"
done <<'STEPS'
build g++ qt6-base-dev fonts-dejavu-core
run g++ libqt6widgets6
test xauth exfatprogs build-essential fakeroot at-spi2-core jq
package build-essential fakeroot
screenshots xauth imagemagick
bench xauth
STEPS

# With no display: the package that has xvfb-run, and the command.
grep -q 'xvfb-run scripts/run.sh' "$root/README.md" && grep -qw 'xvfb' "$root/README.md" &&
    grep -qw 'xauth' "$root/README.md" ||
    fail "the README does not say how to run the tool with no display"
echo "PASS"
