#!/bin/bash
# The default genetic search on unit-disk networks past exact reach, timed on two cores, and the
# quality of what it returns against runs four times as long.
#
#   bench/search_at_scale.sh [BUILD_DIR]
#
# Environment (defaults in brackets):
#   SIZES      vertex counts ["200 400"]; radius 0.14 * sqrt(200 / n), mean degree about 11
#   GRAPH_SEED seed of tools/make_unit_disk_graph.py [1]
#   SEEDS      seeds of the default runs (pop 10, iter 5, mut 0.1) ["1 2"]
#   LONG_SEEDS seeds of the long runs (pop 40, iter 10: eight times the generations' layouts,
#              about twice the default run's time, the local search costing most of both)
#              ["1 2 3 4 5"]; empty: none
#   CORES      the cores of every run (taskset -c) [0,1]
#   OUT        folder for the graphs and the JSON results [/tmp/search_at_scale]
#   AGAIN_THREADS threads of the estimates made again [2]
#
# Every returned layout is estimated again to a relative error of 0.05 (eval, seed 99), and the
# ratio of its 1 - R to the best such value of the long runs is printed with the run's time and
# the costs it reports (evaluations, cheap estimates, race). T 3, Numb 30, p 0.95 throughout.
set -euo pipefail
BUILD=${1:-build}
CLI="$BUILD/termplace-cli"
SIZES=${SIZES:-"200 400"}
GRAPH_SEED=${GRAPH_SEED:-1}
SEEDS=${SEEDS:-"1 2"}
LONG_SEEDS=${LONG_SEEDS-"1 2 3 4 5"}
CORES=${CORES:-0,1}
OUT=${OUT:-/tmp/search_at_scale}
HERE=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"
COMMON=(--prob 0.95 --terms 3 --numb 30 --mut 0.1 --threads 2 --json)

field() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(d.get(sys.argv[2], ''))" "$@"; }
terminals() { python3 -c "import json,sys; print(','.join(map(str, json.load(open(sys.argv[1]))['terminals'])))" "$1"; }

# 1 - R of a layout estimated again to 5% (minutes of CPU each: kept in $OUT, once per layout).
again() {
  local kept="$OUT/again-$(basename "$1" .txt)-$2.json"
  [ -s "$kept" ] || "$CLI" eval "$1" --prob 0.95 --numb 30 --terminals "$2" --rel-error 0.05 \
    --seed 99 --threads "${AGAIN_THREADS:-2}" --json >"$kept"
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['unreliability'])" "$kept"
}

for n in $SIZES; do
  radius=$(python3 -c "import math; print(round(0.14 * math.sqrt(200 / $n), 5))")
  graph="$OUT/ud$n.txt"
  [ -f "$graph" ] || python3 "$HERE/tools/make_unit_disk_graph.py" --vertices "$n" \
    --radius "$radius" --seed "$GRAPH_SEED" >"$graph"
  echo "== $n vertices, radius $radius, graph seed $GRAPH_SEED"
  runs=()
  for kind in default long; do
    if [ "$kind" = default ]; then seeds=$SEEDS; size=(--pop 10 --iter 5); else seeds=$LONG_SEEDS; size=(--pop 40 --iter 10); fi
    for s in $seeds; do
      result="$OUT/ud$n-$kind-$s.json"
      [ -s "$result" ] || /usr/bin/time -f "%U %S" -o "$result.time" taskset -c "$CORES" \
        "$CLI" ga "$graph" "${COMMON[@]}" "${size[@]}" --seed "$s" >"$result"
      runs+=("$kind $s $result")
    done
  done
  best=""
  declare -A q=()
  for run in "${runs[@]}"; do
    read -r kind s result <<<"$run"
    q[$result]=$(again "$graph" "$(terminals "$result")")
    if [ "$kind" = long ]; then
      best=$(python3 -c "a='$best'; b=${q[$result]}; print(b if not a or b < float(a) else a)")
    fi
  done
  printf '%-8s %-5s %8s %8s %-14s %11s %8s %6s %9s %6s %6s %s\n' run seed wall cpu terminals \
    "1-R (5%)" "vs long" evals screened races clear "ga/local/race s"
  for run in "${runs[@]}"; do
    read -r kind s result <<<"$run"
    ratio=$([ -n "$best" ] && python3 -c "print(f'{${q[$result]} / $best:.2f}')" || echo -)
    cpu=$(awk '{print $1 + $2}' "$result.time" 2>/dev/null || echo 0)
    printf '%-8s %-5s %8.1f %8.1f %-14s %11.3g %8s %6s %9s %6s %6s %.0f/%.0f/%.0f\n' "$kind" "$s" \
      "$(field "$result" seconds)" "$cpu" "$(terminals "$result")" "${q[$result]}" "$ratio" \
      "$(field "$result" evaluations)" "$(field "$result" local-search-screened)" \
      "$(field "$result" race-estimates)" "$(field "$result" best-is-clear)" \
      "$(field "$result" ga-seconds)" "$(field "$result" local-search-seconds)" \
      "$(field "$result" race-seconds)"
  done
  unset q
done
