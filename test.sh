#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full build, then the core and the
# command line again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

tools/install_deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DTERMPLACE_BUILD_WINDOW=ON -DTERMPLACE_BUILD_CLI=ON \
  -DTERMPLACE_BUILD_TESTS=ON -DTERMPLACE_BUILD_BENCH=ON -DTERMPLACE_SANITIZE=OFF
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# MPI's own start-up allocations would read as leaks: the runs under mpirun are tested above.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERMPLACE_SANITIZE=ON \
  -DTERMPLACE_BUILD_WINDOW=OFF -DTERMPLACE_BUILD_CLI=ON -DTERMPLACE_BUILD_TESTS=ON \
  -DTERMPLACE_BUILD_BENCH=OFF -DTERMPLACE_WITH_MPI=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
