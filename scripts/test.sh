#!/usr/bin/env bash
# Builds and runs every test: unit tests on Qt's offscreen platform,
# end-to-end tests of the real program under Xvfb, then the same tests again
# in an AddressSanitizer + UndefinedBehaviorSanitizer build.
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
run_suite asan
# The Debian package: built, installed, started, removed again.
scripts/package-test.sh
