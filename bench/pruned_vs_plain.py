#!/usr/bin/env python3
"""The pruned `exhaustive` against the plain enumeration (`--no-prune`) on the 46 instances of
bench/search_vs_exhaustive.py.

For each instance both runs are made with the same threads; the table shows whether the best
layout, R and 1 - R agree to the bit (JSON numbers are written with the digits that read back
to the same double), the exact evaluations of the pruned run as a share of the layout count,
and both times. The median share is printed at the end.

  pruned_vs_plain.py [--cli PATH] [--set NAME|all] [--threads N] [--first K] [--last K]

--first and --last (counted from 1 within each set) run a part of the instances, so that a long
set can be shared out over several runs side by side.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from search_vs_exhaustive import ROOT, SETS, disk_text, graph_name, grid_text  # noqa: E402


def cli_json(cli, args):
    return json.loads(subprocess.check_output([cli] + args + ["--json"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "termplace-cli"))
    parser.add_argument("--set", default="all", choices=["all"] + list(SETS))
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--first", type=int, default=1)
    parser.add_argument("--last", type=int, default=1000)
    options = parser.parse_args()
    names = list(SETS) if options.set == "all" else [options.set]
    print(f"{'set':9} {'graph':22} {'T':>2} {'Numb':>4} {'p':>5} {'layouts':>8} "
          f"{'optimum Q':>10} {'same':>4} {'exact':>6} {'share':>7} {'plain s':>8} "
          f"{'pruned s':>8}")
    shares = []
    same_all = True
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            for graph, terms, numb, p in SETS[name][options.first - 1:options.last]:
                path = os.path.join(folder, "graph.txt")
                text = grid_text(*graph[1:]) if graph[0] == "grid" else disk_text(*graph[1:])
                with open(path, "w", newline="") as f:
                    f.write(text)
                common = ["exhaustive", path, "--prob", str(p), "--terms", str(terms), "--numb",
                          str(numb), "--threads", str(options.threads)]
                plain = cli_json(options.cli, common + ["--no-prune"])
                pruned = cli_json(options.cli, common)
                same = all(plain[k] == pruned[k] for k in
                           ("best", "unreliability", "terminals")) and pruned["certified"]
                same_all = same_all and same
                share = pruned["exact-evaluations"] / pruned["layouts"]
                shares.append(share)
                print(f"{name:9} {graph_name(graph):22} {terms:>2} {numb:>4} {p:>5} "
                      f"{pruned['layouts']:>8} {pruned['unreliability']:>10.4g} "
                      f"{'yes' if same else 'NO':>4} {pruned['exact-evaluations']:>6} "
                      f"{100 * share:>6.2f}% {plain['seconds']:>8.3f} {pruned['seconds']:>8.3f}",
                      flush=True)
    print(f"same answers: {'all' if same_all else 'NOT ALL'}; median share evaluated exactly: "
          f"{100 * statistics.median(shares):.2f}% (from {100 * min(shares):.2f}% to "
          f"{100 * max(shares):.2f}%)")
    return 0 if same_all else 1


if __name__ == "__main__":
    sys.exit(main())
