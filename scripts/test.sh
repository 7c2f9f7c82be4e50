#!/usr/bin/env bash
# Builds and runs every test: unit tests on Qt's offscreen platform,
# end-to-end tests of the real program under Xvfb, then the same tests again
# in an AddressSanitizer + UndefinedBehaviorSanitizer build, then the Debian
# package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh test

# run_suite PRESET: configure, build and test with one preset of CMakePresets.json.
run_suite() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j"$(nproc)"
    ctest --preset "$1"
}

run_suite debug
# Leaks in the system libraries below Qt are not ours to fix (tests/lsan.supp,
# set in the asan test preset); every other finding fails.
run_suite asan
# The Debian package: built and checked with lintian and the AppStream tools;
# where no copy is installed yet, also installed, started and purged again.
scripts/package-test.sh
