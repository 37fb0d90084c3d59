#!/usr/bin/python3
"""Writes a block library of N blocks (a circle, a hatch and a few lines each) for the
point-sign benchmark, or, with --read, times ezdxf reading one (best of 3, seconds)."""
import sys
import time

import ezdxf


def write(path, n):
    doc = ezdxf.new("R2010", setup=False)
    for i in range(n):
        b = doc.blocks.new(f"{i}_Знак_{i}")
        b.add_circle((0, 0), 1.0)
        b.add_line((-1, 0), (1, 0))
        b.add_line((0, -1), (0, 1))
        h = b.add_hatch()
        h.paths.add_polyline_path([(-0.3, -0.3), (0.3, -0.3), (0.3, 0.3), (-0.3, 0.3)], is_closed=True)
    doc.saveas(path)


def read(path):
    best = None
    for _ in range(3):
        t = time.perf_counter()
        ezdxf.readfile(path)
        d = time.perf_counter() - t
        best = d if best is None else min(best, d)
    print(best)


if __name__ == "__main__":
    if sys.argv[1] == "--read":
        read(sys.argv[2])
    else:
        write(sys.argv[1], int(sys.argv[2]))
