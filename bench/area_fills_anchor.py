"""Outside anchors of bench_area_fills, under Debian's /usr/bin/python3.
  contains <prefix>: matplotlib Path.contains_points of the nodes in <prefix>.nodes (float64
      x, y) against the ring in <prefix>.ring (float64 x, y); prints the best of three in
      seconds and the count inside.
  gabion <prefix>: shapely clipping of the segments in <prefix>.segs (float64 x0, y0, x1,
      y1) to the ring, prepared containment first as the program does; prints the best of
      three in seconds and the pieces kept."""
import sys
import time

import numpy as np


def best_of_three(f):
    best, out = None, None
    for _ in range(3):
        start = time.perf_counter()
        out = f()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, out


def contains(prefix):
    from matplotlib.path import Path
    ring = np.fromfile(prefix + ".ring", dtype=np.float64).reshape(-1, 2)
    nodes = np.fromfile(prefix + ".nodes", dtype=np.float64).reshape(-1, 2)
    path = Path(ring, closed=False)
    best, inside = best_of_three(lambda: int(path.contains_points(nodes).sum()))
    print("%.6f %d" % (best, inside))


def gabion(prefix):
    from shapely.geometry import LineString, Polygon
    from shapely.prepared import prep
    ring = np.fromfile(prefix + ".ring", dtype=np.float64).reshape(-1, 2)
    segs = np.fromfile(prefix + ".segs", dtype=np.float64).reshape(-1, 2, 2)
    poly = Polygon(ring)
    pp = prep(poly)

    def clip():
        kept = 0
        for s in segs:
            line = LineString(s)
            if pp.contains_properly(line):
                kept += 1
            elif pp.intersects(line):
                kept += 1 if not poly.intersection(line).is_empty else 0
        return kept

    best, kept = best_of_three(clip)
    print("%.6f %d" % (best, kept))


if __name__ == "__main__":
    {"contains": contains, "gabion": gabion}[sys.argv[1]](sys.argv[2])
