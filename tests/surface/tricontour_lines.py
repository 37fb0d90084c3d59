"""Oracle for the contour tests: the lines of matplotlib's triangulated contour
generator. Reads a JSON file {"x", "y", "z", "triangles", "levels"} and prints JSON
{"<level index>": [[closed (0/1), length], ...]} for every level."""
import json
import sys

import numpy as np
import matplotlib._tri as _tri
from matplotlib.tri import Triangulation


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    x = np.array(data["x"], dtype=np.float64)
    y = np.array(data["y"], dtype=np.float64)
    z = np.array(data["z"], dtype=np.float64)
    tri = np.array(data["triangles"], dtype=np.int32)
    gen = _tri.TriContourGenerator(Triangulation(x, y, tri).get_cpp_triangulation(), z)
    out = {}
    for i, level in enumerate(data["levels"]):
        segs, _codes = gen.create_contour(level)
        lines = []
        for s in segs:
            if len(s) < 2:
                continue
            d = np.diff(s, axis=0)
            length = float(np.sum(np.hypot(d[:, 0], d[:, 1])))
            closed = bool(np.allclose(s[0], s[-1], atol=1e-9, rtol=0))
            lines.append([1 if closed else 0, length])
        out[str(i)] = lines
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
