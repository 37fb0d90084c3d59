"""Times matplotlib's triangulated contour generator on a TIN written by
bench_surface_contours: <prefix>.xyz (float64 x, y, z per vertex), <prefix>.tri (int32
triples), <prefix>.lev (float64 levels). Prints the best of three runs in seconds."""
import sys
import time

import numpy as np
import matplotlib._tri as _tri
from matplotlib.tri import Triangulation


def main():
    prefix = sys.argv[1]
    xyz = np.fromfile(prefix + ".xyz", dtype=np.float64).reshape(-1, 3)
    tri = np.fromfile(prefix + ".tri", dtype=np.int32).reshape(-1, 3)
    levels = np.fromfile(prefix + ".lev", dtype=np.float64)
    t = Triangulation(xyz[:, 0], xyz[:, 1], tri)
    cpp = t.get_cpp_triangulation()
    best = None
    lines = 0
    for _ in range(3):
        start = time.perf_counter()
        gen = _tri.TriContourGenerator(cpp, xyz[:, 2])
        lines = 0
        for level in levels:
            segs, _codes = gen.create_contour(level)
            lines += len(segs)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("%.6f %d %d" % (best, len(levels), lines))


if __name__ == "__main__":
    main()
