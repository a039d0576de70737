#!/usr/bin/env bash
# Timed command-line runs of the search with 1 and 2 threads: wall-clock seconds of each run,
# the ratio, and whether the outputs agree apart from their timings.
#   tools/bench_search.sh [repeats] [cli]
# Run it on an otherwise idle machine; `uptime` is printed before each pair.
set -euo pipefail

repeats=${1:-1}
cli=${2:-build/termplace-cli}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# name | arguments
runs=(
  "ga-sensors30|ga $root/examples/sensors30.txt --prob 0.9 --terms 3 --numb 5 --pop 20 --iter 10 --mut 0.1 --seed 1 --engine factoring"
  "exhaustive-grid5x5|exhaustive $root/examples/grid5x5.txt --prob 0.9 --terms 3 --numb 4 --engine factoring"
)

now() { date +%s.%N; }

for entry in "${runs[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  for ((r = 1; r <= repeats; r++)); do
    echo "== $name (run $r) $(uptime | sed 's/.*load/load/')"
    declare -A wall=()
    for threads in 1 2; do
      start=$(now)
      # shellcheck disable=SC2086
      "$cli" $args --threads "$threads" >"$out/$threads.txt"
      wall[$threads]=$(echo "$(now) - $start" | bc -l)
      grep -E '^(evaluations|from-memory):' "$out/$threads.txt" | tr '\n' ' '
      printf 'threads %s: %.2f s\n' "$threads" "${wall[$threads]}"
    done
    printf 'speed-up: %.2f\n' "$(echo "${wall[1]} / ${wall[2]}" | bc -l)"
    if diff <(grep -v '^seconds:' "$out/1.txt") <(grep -v '^seconds:' "$out/2.txt") >/dev/null; then
      echo "outputs agree apart from timings"
    else
      echo "OUTPUTS DIFFER"
      diff "$out/1.txt" "$out/2.txt" || true
    fi
  done
done
