#!/usr/bin/env python3
"""ga --certify on unit-disk networks made for the check, each run pinned to two cores.

For every instance the default search (pop 10, iter 5, mut 0.1, the window's defaults) runs
with --certify under `taskset -c CPUS --threads 2`; the line shows whether the search's answer
was the optimum, the certified optimum, the exact evaluations and the seconds of the search and
of the certificate. On the small set the plain enumeration (`exhaustive --no-prune`, same two
cores) runs too and the certified optimum must equal its layout, R and 1 - R to the bit. The
graphs use seeds and radii found nowhere else in bench/ or tests/. Several instances run side
by side, one per pair of cores given with --cpus.

    bench/certify_holdout.py [--cli PATH] [--set small|large|all] [--cpus 0,1 2,3] [--seed S]
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (vertices, radius, seed), T, Numb, p
SETS = {
    "small": [
        ((40, 0.28, 961), 3, 10, 0.9),
        ((40, 0.28, 961), 3, 20, 0.95),
        ((40, 0.28, 961), 3, 10, 0.7),
        ((40, 0.28, 961), 3, 30, 0.9),
        ((50, 0.245, 962), 3, 10, 0.9),
        ((50, 0.245, 962), 3, 20, 0.95),
        ((50, 0.245, 962), 3, 40, 0.8),
        ((60, 0.225, 963), 3, 10, 0.9),
        ((60, 0.225, 963), 3, 20, 0.95),
        ((45, 0.265, 964), 3, 20, 0.9),
        ((45, 0.265, 964), 3, 5, 0.6),
    ],
    "large": [
        (graph, 3, numb, p)
        for graph in [(100, 0.19, 911), (100, 0.195, 928), (100, 0.205, 943)]
        for p in (0.9, 0.95)
        for numb in (10, 20)
    ],
}


def graph_file(folder, graph):
    n, radius, seed = graph
    path = os.path.join(folder, f"ud{n}_r{radius}_s{seed}.txt")
    if not os.path.exists(path):
        text = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_unit_disk_graph.py"),
                               "--vertices", str(n), "--radius", str(radius), "--seed", str(seed)],
                              capture_output=True, check=True).stdout
        with open(path, "wb") as out:
            out.write(text)
    return path


def run_json(cpus, args):
    done = subprocess.run(["taskset", "-c", cpus] + args + ["--threads", "2", "--json"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(args)}: status {done.returncode}: {done.stderr.strip()}")
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "termplace-cli"))
    parser.add_argument("--set", choices=["small", "large", "all"], default="all")
    parser.add_argument("--cpus", nargs="+", default=["0,1"], help="pairs of cores, one per run")
    parser.add_argument("--seed", type=int, default=1, help="the search's seed")
    options = parser.parse_args()
    names = ["small", "large"] if options.set == "all" else [options.set]
    folder = tempfile.mkdtemp(prefix="certify_holdout_")
    jobs = [(name, inst) for name in names for inst in SETS[name]]
    paths = {inst[0]: graph_file(folder, inst[0]) for _, inst in jobs}  # before the runs share them
    free = list(options.cpus)

    def one(job):
        name, (graph, terms, numb, p) = job
        cpus = free.pop()
        try:
            common = [paths[graph], "--prob", str(p), "--terms", str(terms), "--numb", str(numb)]
            ga = run_json(cpus, [options.cli, "ga"] + common +
                          ["--pop", "10", "--iter", "5", "--mut", "0.1", "--seed",
                           str(options.seed), "--certify"])
            plain = None
            if name == "small":
                plain = run_json(cpus, [options.cli, "exhaustive"] + common + ["--no-prune"])
            return job, ga, plain
        finally:
            free.append(cpus)

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(options.cpus)) as pool:
        for (name, (graph, terms, numb, p)), ga, plain in pool.map(one, jobs):
            optimal = ga.get("ga-was-optimal")
            best = (ga["terminals"], ga["unreliability"]) if optimal else (
                ga.get("optimum-terminals"), ga.get("optimum-unreliability"))
            line = (f"{name} ud{graph[0]} r{graph[1]} s{graph[2]} T {terms} Numb {numb} p {p}: "
                    f"certified {ga['certified']} ga-was-optimal {optimal} "
                    f"best {best[0]} 1-R {best[1]:.6g} exact {ga.get('exact-evaluations')} "
                    f"of {ga.get('layouts')} ga {ga['seconds']:.1f} s "
                    f"certify {ga.get('certify-seconds', 0):.1f} s")
            ok = ga["certified"] is True
            if plain is not None:
                # The certified optimum is the plain run's, to the bit, or ties the search's.
                if optimal:
                    same = abs(ga["unreliability"] - plain["unreliability"]) <= \
                        1e-12 * plain["unreliability"]
                else:
                    same = (ga["optimum-terminals"] == plain["terminals"] and
                            ga["optimum"] == plain["best"] and
                            ga["optimum-unreliability"] == plain["unreliability"])
                line += f" plain {plain['terminals']} {plain['seconds']:.1f} s same {same}"
                ok = ok and same
            failures += not ok
            print(line, flush=True)
    print(f"{len(jobs) - failures} of {len(jobs)} certified and agreeing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
