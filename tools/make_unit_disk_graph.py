#!/usr/bin/env python3
"""Writes a random unit-disk graph as a termplace graph file.

Vertices are points drawn uniformly in the unit square; two vertices are joined when their
distance is at most the radius. The file has KAO on line 1 and FO on line 2, each line ended
by CR LF. The same seed always gives the same file. --positions FILE also writes where each
vertex stands (lines "vertex x y", for termplace-cli --positions); --graphml writes one GraphML
file instead, its nodes 1 to n with attributes x and y (and p with --p).

    tools/make_unit_disk_graph.py --vertices 30 --radius 0.25 --seed 7 > sensors.txt
    tools/make_unit_disk_graph.py --vertices 30 --radius 0.25 --seed 7 --positions xy.txt > s.txt
    tools/make_unit_disk_graph.py --vertices 30 --radius 0.25 --seed 7 --graphml --p 0.9 > s.graphml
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
    return points, neighbours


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


def positions_text(points):
    return "".join(f"{v} {x!r} {y!r}\n" for v, (x, y) in enumerate(points, start=1))


def graphml_text(points, neighbours, p):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">',
        '  <key id="p" for="node" attr.name="p" attr.type="double"/>',
        '  <key id="x" for="node" attr.name="x" attr.type="double"/>',
        '  <key id="y" for="node" attr.name="y" attr.type="double"/>',
        '  <graph edgedefault="undirected">',
    ]
    for v, (x, y) in enumerate(points, start=1):
        own = f'<data key="p">{p!r}</data>' if p is not None else ""
        lines.append(f'    <node id="{v}">{own}<data key="x">{x!r}</data>'
                     f'<data key="y">{y!r}</data></node>')
    for u, lst in enumerate(neighbours, start=1):
        lines.extend(f'    <edge source="{u}" target="{v}"/>' for v in lst if v > u)
    lines += ["  </graph>", "</graphml>", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vertices", type=int, required=True)
    parser.add_argument("--radius", type=float, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--positions", metavar="FILE", help="also write 'vertex x y' lines here")
    parser.add_argument("--graphml", action="store_true", help="write GraphML with x and y")
    parser.add_argument("--p", type=float, help="with --graphml: every vertex's own p")
    args = parser.parse_args()
    points, neighbours = unit_disk_graph(args.vertices, args.radius, args.seed)
    if sum(map(len, neighbours)) > 65535:
        sys.exit("too many edges for a graph file (FO is limited to 65535 entries)")
    if not is_connected(neighbours):
        sys.exit("the graph is not connected; try another seed or a larger radius")
    if args.positions:
        with open(args.positions, "w", encoding="ascii") as out:
            out.write(positions_text(points))
    text = graphml_text(points, neighbours, args.p) if args.graphml else graph_file_text(neighbours)
    sys.stdout.buffer.write(text.encode("ascii"))


if __name__ == "__main__":
    main()
