#!/usr/bin/env bash
# Builds and runs every test: the format check; unit tests on Qt's offscreen
# platform and end-to-end tests of the real program under Xvfb, in a Debug
# build, an optimised build (-O2, as Debian builds) and an AddressSanitizer +
# UndefinedBehaviorSanitizer build; the unit tests again under
# ThreadSanitizer; then the Debian package, with its build-time tests and
# autopkgtest in a throwaway Debian. Prints how long each stage took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

timings=()
# stage NAME COMMAND...: runs a stage and notes its time.
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "=== $name"
    "$@"
    timings+=("$(printf '%-34s %4d s' "$name" $((SECONDS - start)))")
}

# run_suite PRESET: configure, build and test with one preset of CMakePresets.json.
run_suite() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j"$(nproc)"
    ctest --preset "$1"
}

# The repository's .clang-format, on every C and C++ file it tracks.
format_check() {
    git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

stage "set-up (scripts/deps.sh test)" scripts/deps.sh test
stage "format check" format_check
stage "debug: build, unit and e2e" run_suite debug
stage "coverage (scripts/coverage.sh)" scripts/coverage.sh
stage "optimised: build, unit and e2e" run_suite optimised
# Leaks in the system libraries below Qt are not ours to fix (tests/lsan.supp,
# set in the asan test preset); every other finding fails.
stage "asan+ubsan: build, unit and e2e" run_suite asan
# Races inside Qt's uninstrumented libraries are suppressed (tests/tsan.supp);
# every other report fails.
stage "tsan: build, unit" run_suite tsan
# Built and checked with lintian and the AppStream tools, then installed, run
# and purged in a throwaway Debian; this machine's packages are not touched.
stage "package (scripts/package-test.sh)" ctest --preset package

echo "=== Time taken, stage by stage"
printf '%s\n' "${timings[@]}"
echo "total                              $SECONDS s"
