#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs each for a bounded time, starting from the seed corpus in fuzz/corpus/.
# Usage: tools/run_fuzzers.sh [seconds per target, default 60]; TERMPLACE_JOBS caps the build jobs.
# New inputs go to fuzz-out/<target>/ (not committed); crashes to fuzz-out/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
CXX=clang++ cmake -S . -B build-fuzz -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTERMPLACE_BUILD_FUZZ=ON -DTERMPLACE_SANITIZE=ON -DTERMPLACE_BUILD_WINDOW=OFF \
  -DTERMPLACE_BUILD_CLI=OFF -DTERMPLACE_BUILD_TESTS=OFF -DTERMPLACE_BUILD_BENCH=OFF
cmake --build build-fuzz -j "${TERMPLACE_JOBS:-$(nproc)}" --target fuzz_graph_file fuzz_evaluation \
  fuzz_network_graphml fuzz_network_dot fuzz_network_edges

for target in graph_file evaluation network_graphml network_dot network_edges; do
  mkdir -p "fuzz-out/$target"
  echo "== fuzz_$target for $seconds s"
  build-fuzz/fuzz/fuzz_$target "fuzz-out/$target" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="fuzz-out/crash-$target-" -print_final_stats=1
done
