#!/usr/bin/env bash
# Start-up cost of termplace-cli for scripts that call it in a loop: `eval` of one layout of the
# 3-vertex path, run N times (default 50), wall-clock milliseconds (mean, median, min, max),
# beside a plain C++ program that prints one line (the floor any C++ program pays to start),
# and the shared libraries each loads. draw loads its Graphviz and Qt module, and a process
# under an MPI launcher its MPI module, only when they run: neither appears here.
#   bench/cli_startup.sh [runs] [cli]
# Run it on an otherwise idle machine; the load is printed before and after.
set -euo pipefail

runs=${1:-50}
cli=$(realpath "${2:-build/termplace-cli}")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/plain.cpp" <<'CPP'
#include <iostream>
#include <string>
int main(int argc, char** argv) { std::cout << std::string(argv[argc - 1]).size() << "\n"; }
CPP
"${CXX:-c++}" -O2 -std=c++20 "$work/plain.cpp" -o "$work/plain"

# Wall-clock milliseconds of `runs` runs of the command, after one run not counted: the mean
# from perf stat -r when perf is installed (it starts each run itself, at little cost);
# otherwise mean, median, min and max from a loop of this shell, whose own fork adds to each.
time_runs() {
  "$@" > /dev/null
  if command -v perf > /dev/null && perf stat -r 1 true > /dev/null 2>&1; then
    perf stat -r "$runs" "$@" 2>&1 > /dev/null |
      awk '/seconds time elapsed/ { printf "mean %.1f ms +- %.1f ms (perf stat, %d runs)\n",
                                    $1 * 1000, $3 * 1000, '"$runs"' }'
    return
  fi
  local r start end
  for ((r = 0; r < runs; r++)); do
    start=${EPOCHREALTIME/[.,]/}
    "$@" > /dev/null
    end=${EPOCHREALTIME/[.,]/}
    echo "$((end - start))"
  done | sort -n | awk '{ v[NR] = $1; s += $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
          printf "mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms (shell loop, %d runs)\n",
                 s / NR / 1000, m / 1000, v[1] / 1000, v[NR] / 1000, NR }'
}

# Shared libraries the dynamic loader maps for one run (glibc's LD_DEBUG).
libraries() {
  LD_DEBUG=files "$@" 2>&1 > /dev/null | grep -c 'file=.*\[0\];  needed by' || true
}

eval_args=(eval "$root/examples/path3.txt" --prob 0.9 --numb 1 --terminals 1,3)
echo "before: $(uptime)"
echo "termplace-cli ${eval_args[*]}"
echo "  $(time_runs "$cli" "${eval_args[@]}")"
echo "  shared libraries loaded: $(libraries "$cli" "${eval_args[@]}")"
echo "plain C++ program"
echo "  $(time_runs "$work/plain" x)"
echo "  shared libraries loaded: $(libraries "$work/plain" x)"
echo "after: $(uptime)"
