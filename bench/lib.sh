# shellcheck shell=bash
# Sourced by the benchmark's scripts, from the repository's root.

# bench_build TARGET...: what the benchmark needs installed, then TARGET...
# built in the bench preset (optimised, as users build it); bin is that
# build's folder and tool the program in it.
bench_build() {
    scripts/deps.sh bench
    cmake --preset bench >/dev/null
    cmake --build --preset bench -j"$(nproc)" --target "$@" >/dev/null
    bin="$PWD/build/bench"
    # shellcheck disable=SC2034 # read by the scripts that source this
    tool="$bin/bin/quorvale-dos-repair"
}
