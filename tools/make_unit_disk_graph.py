#!/usr/bin/env python3
"""Writes a random unit-disk graph as a termplace graph file.

Vertices are points drawn uniformly in the unit square; two vertices are joined when their
distance is at most the radius. The file has KAO on line 1 and FO on line 2, each line ended
by CR LF. The same seed always gives the same file.

    tools/make_unit_disk_graph.py --vertices 30 --radius 0.25 --seed 7 > sensors.txt
"""
import argparse
import math
import random
import sys


def unit_disk_graph(vertices, radius, seed):
    rng = random.Random(seed)
    points = [(rng.random(), rng.random()) for _ in range(vertices)]
    neighbours = [[] for _ in range(vertices)]
    for u in range(vertices):
        for v in range(vertices):
            if u != v and math.dist(points[u], points[v]) <= radius:
                neighbours[u].append(v + 1)
    return neighbours


def is_connected(neighbours):
    seen = {1}
    stack = [1]
    while stack:
        for w in neighbours[stack.pop() - 1]:
            if w not in seen:
                seen.add(w)
                stack.append(w)
    return len(seen) == len(neighbours)


def graph_file_text(neighbours):
    kao = [0]
    fo = []
    for lst in neighbours:
        fo.extend(lst)
        kao.append(len(fo))
    return " ".join(map(str, kao)) + "\r\n" + " ".join(map(str, fo)) + "\r\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vertices", type=int, required=True)
    parser.add_argument("--radius", type=float, required=True)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    neighbours = unit_disk_graph(args.vertices, args.radius, args.seed)
    if sum(map(len, neighbours)) > 65535:
        sys.exit("too many edges for a graph file (FO is limited to 65535 entries)")
    if not is_connected(neighbours):
        sys.exit("the graph is not connected; try another seed or a larger radius")
    sys.stdout.buffer.write(graph_file_text(neighbours).encode("ascii"))


if __name__ == "__main__":
    main()
