"""Times matplotlib's PdfPages writing the culled primitives of the sheets written by
bench_print_pdf: <folder>/sheetNNN.lin (float64 x0, y0, x1, y1, width per line, page
points), .cir (float64 x, y, r per point symbol) and .txt (one "x y size text" per line),
one page per sheet of W x H points. Prints the seconds of one whole write."""
import glob
import os
import sys
import time

import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
from matplotlib.backends.backend_pdf import PdfPages
from matplotlib.collections import EllipseCollection, LineCollection


def page(pdf, stem, w, h):
    fig = plt.figure(figsize=(w / 72.0, h / 72.0), dpi=72)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_xlim(0, w)
    ax.set_ylim(0, h)
    ax.axis("off")
    lines = np.fromfile(stem + ".lin", dtype=np.float64).reshape(-1, 5)
    if len(lines):
        ax.add_collection(LineCollection(lines[:, :4].reshape(-1, 2, 2), linewidths=lines[:, 4], colors="black"))
    circles = np.fromfile(stem + ".cir", dtype=np.float64).reshape(-1, 3)
    if len(circles):
        ax.add_collection(EllipseCollection(2 * circles[:, 2], 2 * circles[:, 2], 0, units="xy",
                                            offsets=circles[:, :2], offset_transform=ax.transData,
                                            facecolors="black"))
    with open(stem + ".txt", encoding="utf-8") as f:
        for row in f.read().splitlines():
            x, y, size, text = row.split(" ", 3)
            ax.text(float(x), float(y), text, fontsize=float(size))
    pdf.savefig(fig)
    plt.close(fig)


def main():
    folder, w, h, out = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    stems = sorted(p[:-4] for p in glob.glob(os.path.join(folder, "sheet*.lin")))
    start = time.perf_counter()
    with PdfPages(out) as pdf:
        for stem in stems:
            page(pdf, stem, w, h)
    print("%.6f %d" % (time.perf_counter() - start, len(stems)))


if __name__ == "__main__":
    main()
