#!/usr/bin/env bash
# What one splitting estimate costs on unit-disk graphs of mean degree about 11.5 made by
# tools/make_unit_disk_graph.py (200, 400 and 800 vertices, radius 0.14 * sqrt(200 / n), seed 1;
# p 0.95, Numb 30), and for `one` on a ring of 80 vertices each joined to the 10 after it
# (p 0.9, T 2, Numb 20): wall and CPU seconds of timed CLI runs on the cores given (default 0,1,
# as `taskset -c`), with the estimate, its interval, its bound and its replicates.
#   bench/estimate_speed.sh [cores] [cli] [cases...]
# A case is NAME:VERTICES:TERMINALS:ARGS (ARGS with commas for blanks), e.g.
#   "default70:200:13,22,70:" or "coarse:400:13,22,70:--rel-error,0.5".
set -euo pipefail

cores=${1:-0,1}
cli=$(realpath "${2:-build/termplace-cli}")
shift $(($# > 2 ? 2 : $#))
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(($(tr ',' '\n' <<< "$cores" | wc -l)))

cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=("samples64:200:13,22,70:--samples,64" "coarse:200:13,22,70:--rel-error,0.5"
         "default:200:13,22,70:" "default:200:13,22,103:"
         "samples64:400:13,22,70:--samples,64" "coarse:400:13,22,70:--rel-error,0.5"
         "samples64:800:13,22,70:--samples,64" "coarse:800:13,22,70:--rel-error,0.5"
         "ring80-one:ring::")
fi

graph() {
  local n=$1
  [ -f "$work/ud$n.txt" ] && return
  local r
  r=$(python3 -c "import math; print(0.14 * math.sqrt(200 / $n))")
  python3 "$root/tools/make_unit_disk_graph.py" --vertices "$n" --radius "$r" --seed 1 \
    > "$work/ud$n.txt"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in "${cases[@]}"; do
  IFS=: read -r name n terms args <<< "$c"
  extra=(${args//,/ })
  if [ "$n" = ring ]; then
    python3 -c "
for v in range(80):
    for k in range(1, 11): print(v + 1, (v + k) % 80 + 1)" > "$work/ring80.edges"
    cmd=(one "$work/ring80.edges" --prob 0.9 --terms 2 --numb 20 --seed 1 --engine mc)
  else
    graph "$n"
    cmd=(eval "$work/ud$n.txt" --prob 0.95 --numb 30 --terminals "$terms" --seed 1 --engine mc)
  fi
  out=$( { /usr/bin/time -f "%e %U" taskset -c "$cores" "$cli" "${cmd[@]}" --threads "$threads" \
          "${extra[@]}" --json > "$work/out.json"; } 2>&1 )
  printf '%-11s n=%-4s %-9s wall %7.2f s  cpu %7.2f s  %s\n' "$name" "$n" "$terms" \
    ${out% *} ${out#* } "$(cat "$work/out.json")"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
