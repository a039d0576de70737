#!/usr/bin/env bash
# exhaustive under mpirun -np 2 against one process, both with --threads 1, on a 50-vertex
# unit-disk graph with 3 terminals (19,600 layouts): wall-clock seconds side by side (farm-bench
# when it is on PATH), the outputs compared apart from their timings, and how the layouts were
# shared over the ranks with the cost of dealing one range (TERMPLACE_TEAM_REPORT).
#   bench/mpi_exhaustive.sh [runs] [cli]
# Run it on an otherwise idle machine; the load is printed before and after.
set -euo pipefail

runs=${1:-3}
cli=$(realpath "${2:-build/termplace-cli}")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

graph=$work/udg50.txt
python3 "$root/tools/make_unit_disk_graph.py" --vertices 50 --radius 0.25 --seed 3 > "$graph"
args=(exhaustive "$graph" --prob 0.9 --terms 3 --numb 10 --threads 1)
mpirun=(mpirun --oversubscribe --bind-to none -np 2)
if [ "$(id -u)" = 0 ]; then mpirun=(mpirun --allow-run-as-root --oversubscribe --bind-to none -np 2); fi

echo "before: $(uptime)"
"$cli" "${args[@]}" | grep -v '^seconds' > "$work/alone.txt"
TERMPLACE_TEAM_REPORT=1 "${mpirun[@]}" -x TERMPLACE_TEAM_REPORT "$cli" "${args[@]}" \
  2> "$work/team.txt" | grep -v '^seconds' > "$work/np2.txt"
if cmp -s "$work/alone.txt" "$work/np2.txt"; then echo "outputs: identical"; else
  echo "outputs: DIFFER"; diff "$work/alone.txt" "$work/np2.txt" || true; fi
cat "$work/alone.txt"
echo "balance over the ranks:"
grep '^team:' "$work/team.txt"

if command -v farm-bench > /dev/null; then
  farm-bench -n "$runs" --warmup 0 --timeout 1800 --vs "$cli ${args[*]}" -- "${mpirun[@]}" "$cli" "${args[@]}"
else
  for ((r = 1; r <= runs; r++)); do
    a=$( { /usr/bin/time -f %e "${mpirun[@]}" "$cli" "${args[@]}" > /dev/null; } 2>&1 | tail -1)
    b=$( { /usr/bin/time -f %e "$cli" "${args[@]}" > /dev/null; } 2>&1 | tail -1)
    echo "run $r: np 2 ${a}s, one process ${b}s"
  done
fi
echo "after: $(uptime)"
