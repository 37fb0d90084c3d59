"""Times matplotlib's Agg renderer on the primitives of a line-sign frame written by
bench_line_signs: <prefix>.lin (float64 x0, y0, x1, y1 per line), <prefix>.pol
(float64 x, y of four corners per square) in screen pixels of a W x H frame given on
the command line. Prints the best of three draws in seconds."""
import sys
import time

import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
from matplotlib.collections import LineCollection, PolyCollection


def main():
    prefix, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    lines = np.fromfile(prefix + ".lin", dtype=np.float64).reshape(-1, 2, 2)
    polys = np.fromfile(prefix + ".pol", dtype=np.float64).reshape(-1, 4, 2)
    fig = plt.figure(figsize=(w / 100.0, h / 100.0), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_xlim(0, w)
    ax.set_ylim(h, 0)
    ax.axis("off")
    ax.add_collection(LineCollection(lines, linewidths=1.0, colors="black", antialiaseds=True))
    if len(polys):
        ax.add_collection(PolyCollection(polys, facecolors="white", edgecolors="black", linewidths=1.0))
    best = None
    for _ in range(3):
        start = time.perf_counter()
        fig.canvas.draw()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("%.6f %d %d" % (best, len(lines), len(polys)))


if __name__ == "__main__":
    main()
