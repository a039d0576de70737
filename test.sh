#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full build (warnings are errors),
# then the core and the command line again under AddressSanitizer and UndefinedBehaviorSanitizer,
# where the statistical and large differential cases (label `slow`) are left out: they test the
# numbers, which the sanitizers do not change, and would take most of that run's time.
set -euo pipefail
cd "$(dirname "$0")"

tools/install_deps.sh
# The layout of every C++ file, as .clang-format says (seconds; fails before any build).
tools/check_format.sh
# TERMPLACE_JOBS caps the parallel jobs of every build and test run (default: every core).
jobs="${TERMPLACE_JOBS:-$(nproc)}"
export TERMPLACE_JOBS="$jobs"
export QT_QPA_PLATFORM=offscreen

# ccache, when present, keeps the objects of files that did not change; paths are taken
# relative to the checkout so that another clone of it shares them.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

# The test builds carry no full debug information: it is a quarter of the compile time and the
# tests do not need it (the sanitizer build keeps line tables for its reports, at -O1).
cmake -S . -B build -G Ninja "${launcher[@]}" -DTERMPLACE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTERMPLACE_BUILD_WINDOW=ON -DTERMPLACE_BUILD_CLI=ON \
  -DTERMPLACE_BUILD_TESTS=ON -DTERMPLACE_BUILD_BENCH=ON -DTERMPLACE_SANITIZE=OFF
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# MPI's own start-up allocations would read as leaks: the runs under mpirun are tested above.
cmake -S . -B build-asan -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTERMPLACE_SANITIZE=ON -DTERMPLACE_BUILD_WINDOW=OFF -DTERMPLACE_BUILD_CLI=ON \
  -DTERMPLACE_BUILD_TESTS=ON -DTERMPLACE_BUILD_BENCH=OFF -DTERMPLACE_WITH_MPI=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE slow

# Each fuzzer for a short fixed time, from its seed corpus and what earlier runs found: a fuzzer
# whose own check has gone out of date, or an input that breaks a rule, fails the run here.
tools/run_fuzzers.sh 20
