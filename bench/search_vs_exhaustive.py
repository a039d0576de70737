#!/usr/bin/env python3
"""How often `termplace-cli ga` with the window's defaults returns the certified optimum.

For each instance the optimum is certified by `termplace-cli exhaustive`; then `ga` runs with
pop 10, iter 5, mut 0.1 under ten seeds (one thread each, several runs side by side) and the
table shows the hits (1 - R within a relative 1e-9 of the optimum's, so that mirror images
count), the median evaluations, also as a share of the layout count, and the worst 1 - R
returned as a multiple of the optimum's.

The graphs are made here: unit-disk graphs by tools/make_unit_disk_graph.py (the first
connected one of the seeds s, s + 50, s + 100, ...) and grids. The sets are those the local
search was checked on, in the order they were made: misses on `tuning` and `held-out` led to
its starts that lie anywhere and to its far step, misses on `fresh` to its spread layouts;
`fresh-2` was made and run only after the rules were fixed.

  search_vs_exhaustive.py [--cli PATH] [--set tuning|held-out|fresh|fresh-2|all] [--seeds N]
                          [--jobs N] [--extra "ga options"]
"""
import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (graph, T, Numb, p); a graph is ("disk", n, radius, seed) or ("grid", rows, columns).
SETS = {
    "tuning": [
        (("grid", 4, 9), 3, 10, 0.99),
        (("disk", 48, 0.25, 21), 3, 12, 0.95),
        (("grid", 6, 7), 3, 15, 0.95),
        (("disk", 48, 0.25, 24), 2, 20, 0.9),
        (("disk", 48, 0.25, 25), 3, 10, 0.99),
        (("disk", 48, 0.25, 26), 3, 20, 0.95),
        (("disk", 64, 0.24, 31), 2, 25, 0.95),
        (("disk", 64, 0.22, 31), 3, 15, 0.9),
        (("disk", 36, 0.3, 107), 4, 8, 0.9),
        (("disk", 40, 0.28, 101), 4, 12, 0.95),
        (("disk", 44, 0.27, 102), 3, 15, 0.9),
        (("disk", 52, 0.25, 103), 3, 20, 0.99),
        (("disk", 56, 0.24, 104), 2, 12, 0.85),
        (("disk", 58, 0.25, 108), 3, 25, 0.95),
        (("disk", 60, 0.23, 105), 2, 30, 0.95),
        (("disk", 68, 0.22, 106), 3, 10, 0.9),
        (("grid", 5, 8), 3, 12, 0.95),
        (("grid", 3, 12), 2, 10, 0.9),
        (("grid", 7, 7), 4, 10, 0.99),
    ],
    "held-out": [
        (("disk", 30, 0.32, 201), 5, 5, 0.9),
        (("disk", 50, 0.21, 202), 3, 10, 0.95),
        (("disk", 46, 0.26, 203), 2, 35, 0.97),
        (("disk", 62, 0.24, 204), 3, 40, 0.95),
        (("grid", 4, 12), 3, 20, 0.9),
        (("grid", 6, 6), 5, 10, 0.95),
        (("disk", 54, 0.25, 205), 4, 15, 0.99),
        (("disk", 72, 0.21, 206), 2, 20, 0.8),
        (("disk", 34, 0.3, 207), 4, 20, 0.9),
    ],
    "fresh": [
        (("disk", 90, 0.17, 301), 2, 30, 0.95),
        (("disk", 100, 0.16, 302), 2, 10, 0.9),
        (("disk", 70, 0.2, 303), 3, 20, 0.97),
        (("disk", 42, 0.26, 304), 4, 10, 0.95),
        (("disk", 38, 0.3, 305), 3, 25, 0.9),
        (("disk", 56, 0.22, 306), 3, 5, 0.99),
        (("grid", 5, 10), 3, 15, 0.95),
        (("grid", 8, 8), 3, 20, 0.9),
        (("grid", 2, 20), 2, 12, 0.9),
    ],
    "fresh-2": [
        (("disk", 44, 0.27, 401), 4, 12, 0.97),
        (("disk", 32, 0.33, 402), 5, 8, 0.95),
        (("disk", 60, 0.21, 403), 3, 30, 0.9),
        (("disk", 80, 0.18, 404), 2, 40, 0.95),
        (("disk", 50, 0.24, 405), 4, 5, 0.99),
        (("grid", 6, 8), 4, 10, 0.95),
        (("grid", 3, 15), 3, 20, 0.9),
        (("disk", 66, 0.2, 406), 3, 12, 0.85),
        (("disk", 40, 0.3, 407), 3, 30, 0.95),
    ],
}


def grid_text(rows, columns):
    adjacency = [[] for _ in range(rows * columns)]
    for r in range(rows):
        for c in range(columns):
            v = r * columns + c
            if c + 1 < columns:
                adjacency[v].append(v + 1)
                adjacency[v + 1].append(v)
            if r + 1 < rows:
                adjacency[v].append(v + columns)
                adjacency[v + columns].append(v)
    kao, fo = [0], []
    for neighbours in adjacency:
        fo += [u + 1 for u in sorted(neighbours)]
        kao.append(len(fo))
    return " ".join(map(str, kao)) + "\r\n" + " ".join(map(str, fo)) + "\r\n"


def disk_text(n, radius, seed):
    maker = os.path.join(ROOT, "tools", "make_unit_disk_graph.py")
    for s in range(seed, seed + 1000, 50):
        run = subprocess.run([sys.executable, maker, "--vertices", str(n), "--radius",
                              str(radius), "--seed", str(s)], capture_output=True)
        if run.returncode == 0:
            return run.stdout.decode()
    raise SystemExit(f"no connected unit-disk graph of {n} vertices, radius {radius}")


def graph_name(graph):
    if graph[0] == "grid":
        return f"grid {graph[1]}x{graph[2]}"
    return f"disk {graph[1]} r{graph[2]} s{graph[3]}"


def cli_json(cli, args):
    return json.loads(subprocess.check_output([cli] + args + ["--json"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "termplace-cli"))
    parser.add_argument("--set", default="all", choices=["all"] + list(SETS))
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--extra", default="", help="more options for every ga run")
    options = parser.parse_args()
    names = list(SETS) if options.set == "all" else [options.set]
    print(f"{'set':9} {'graph':22} {'T':>2} {'Numb':>4} {'p':>5} {'layouts':>8} "
          f"{'optimum Q':>10} {'hits':>6} {'med eval':>9} {'share':>6} {'worst':>6}")
    all_hits = all_runs = 0
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            for graph, terms, numb, p in SETS[name]:
                path = os.path.join(folder, "graph.txt")
                text = grid_text(*graph[1:]) if graph[0] == "grid" else disk_text(*graph[1:])
                with open(path, "w", newline="") as f:
                    f.write(text)
                common = [path, "--prob", str(p), "--terms", str(terms), "--numb", str(numb)]
                best = cli_json(options.cli, ["exhaustive"] + common +
                                ["--threads", str(options.jobs)])
                optimum = best["unreliability"]

                def search(seed):
                    return cli_json(options.cli, ["ga"] + common +
                                    ["--pop", "10", "--iter", "5", "--mut", "0.1", "--seed",
                                     str(seed), "--threads", "1"] + options.extra.split())

                with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
                    runs = list(pool.map(search, range(1, options.seeds + 1)))
                hits = sum(abs(r["unreliability"] - optimum) <= 1e-9 * optimum for r in runs)
                evaluations = statistics.median(r["evaluations"] for r in runs)
                worst = max(r["unreliability"] for r in runs) / optimum if optimum > 0 else 1
                all_hits += hits
                all_runs += len(runs)
                print(f"{name:9} {graph_name(graph):22} {terms:>2} {numb:>4} {p:>5} "
                      f"{best['layouts']:>8} {optimum:>10.4g} {hits:>3}/{len(runs):<2} "
                      f"{evaluations:>9g} {100 * evaluations / best['layouts']:>5.1f}% "
                      f"{worst:>6.3g}", flush=True)
    print(f"hits in all: {all_hits}/{all_runs}")


if __name__ == "__main__":
    main()
