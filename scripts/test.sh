#!/usr/bin/env bash
# Builds and runs every test: unit tests on Qt's offscreen platform,
# end-to-end tests of the real program under Xvfb, then the same tests again
# in an AddressSanitizer + UndefinedBehaviorSanitizer build, then the Debian
# package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh test

run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
    ctest --test-dir "$dir" --output-on-failure --timeout 300
}

run_suite build/tests
# Leaks in the system libraries below Qt are not ours to fix (tests/lsan.supp);
# every other finding fails.
LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
    run_suite build/tests-asan -DQDR_SANITIZE=ON
# The Debian package: built and checked with lintian and the AppStream tools;
# where no copy is installed yet, also installed, started and purged again.
scripts/package-test.sh
