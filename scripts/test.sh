#!/usr/bin/env bash
# Builds and runs every test: the format check; the release build a
# newcomer's scripts/run.sh makes, with warnings as errors; unit tests on
# Qt's offscreen platform and end-to-end tests of the real program under
# Xvfb in one Debug build under AddressSanitizer + UndefinedBehaviorSanitizer
# with line coverage; the end-to-end tests again in an optimised build (-O2,
# as Debian builds) while the machine is kept busy; the unit tests under
# ThreadSanitizer; then the Debian package, whose build runs the unit tests
# optimised as Debian builds them, and autopkgtest in a throwaway Debian.
# Tests run as many at a time as there are processors: each end-to-end test
# has an X server and folders of its own. Prints how long each stage took.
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
    timings+=("$(printf '%-42s %4d s' "$name" $((SECONDS - start)))")
}

# build_suite PRESET: configure and build with one preset of CMakePresets.json.
build_suite() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j"$(nproc)"
}

# test_suite PRESET [CTEST-ARGUMENT...]: the tests of one preset, as many at
# a time as there are processors.
test_suite() {
    local preset=$1
    shift
    ctest --preset "$preset" -j"$(nproc)" --no-tests=error "$@"
}

# run_suite PRESET: configure, build and test with one preset.
run_suite() {
    build_suite "$1"
    test_suite "$1"
}

# e2e_build PRESET: configure, and build what the end-to-end tests run.
e2e_build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j"$(nproc)" --target e2e-programs
}

# The repository's .clang-format, on every C and C++ file it tracks.
format_check() {
    git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

# The release preset (scripts/run.sh) with warnings as errors, in a folder of
# its own so that a newcomer's build/release is left as it is: the program and
# its helpers, whatever their tests.
quiet_build() {
    cmake --preset release -B build/release-werror -DQDR_WERROR=ON >/dev/null
    cmake --build build/release-werror -j"$(nproc)" \
        --target quorvale-dos-repair restore-helper search-helper
}

# The machine kept busy: four processor-bound workers a core, as on a shared
# CI machine; bounded in time should this script be stopped too hard to stop
# them, and stopped on every way out.
LOAD_PID=""
LOAD_BOUND=1800 # seconds
stop_load() {
    [ -n "$LOAD_PID" ] || return 0
    kill "$LOAD_PID" 2>/dev/null || true
    wait "$LOAD_PID" 2>/dev/null || true
    LOAD_PID=""
}
# Qt, lacking XDG_RUNTIME_DIR, makes /tmp/runtime-$USER and leaves it: a
# runtime folder of the run's own goes with it.
RUNTIME=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    RUNTIME=$(mktemp -d) # mode 0700, as Qt requires
    export XDG_RUNTIME_DIR=$RUNTIME
fi
clean_up() {
    stop_load
    [ -z "$RUNTIME" ] || rm -rf "$RUNTIME"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# busy COMMAND...: runs COMMAND while stress-ng keeps every processor busy,
# and stops it afterwards however COMMAND ended.
busy() {
    local status=0 workers=$((4 * $(nproc)))
    stress-ng --cpu "$workers" --timeout "$LOAD_BOUND" --quiet &
    LOAD_PID=$!
    echo "stress-ng: $workers processor-bound workers (pid $LOAD_PID)"
    "$@" || status=$?
    echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
    stop_load
    return $status
}

stage "set-up (scripts/deps.sh test)" scripts/deps.sh test
stage "format check" format_check
stage "release, warnings as errors: build" quiet_build
# One Debug build for the sanitizers and the line coverage. Leaks in the
# system libraries below Qt are not ours to fix (tests/lsan.supp, set in the
# asan test preset); every other finding fails.
stage "asan+ubsan+coverage: build" build_suite asan
stage "asan+ubsan+coverage: unit and e2e" test_suite asan
stage "coverage (scripts/coverage.sh)" scripts/coverage.sh build/asan
# The optimised end-to-end tests run on a busy machine only: a test that
# holds there holds on a quiet one, where nothing it waits for comes later.
# The optimised unit tests run in the package's build.
stage "optimised: build for e2e" e2e_build optimised
stage "optimised, machine busy: e2e" busy test_suite optimised -L e2e
# Races inside Qt's uninstrumented libraries are suppressed (tests/tsan.supp);
# every other report fails.
stage "tsan: build, unit" run_suite tsan
# Built with its unit tests (optimised, as Debian builds), checked with
# lintian and the AppStream tools, then installed, run and purged in a
# throwaway Debian; this machine's packages are not touched.
stage "package (scripts/package-test.sh)" ctest --preset package --no-tests=error

echo "=== Time taken, stage by stage"
printf '%s\n' "${timings[@]}"
printf '%-42s %4d s\n' total $SECONDS
