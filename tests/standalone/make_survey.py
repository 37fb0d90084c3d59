#!/usr/bin/python3
"""Writes a survey of N points (default 100000) as "x y z name" lines: east near
7 400 000, north near 6 172 000, a rolling relief with small-scale roughness, heights
in centimetres (so many lie exactly on whole metres), a few duplicated points and a
collinear row along the south edge.
  make_survey.py OUT.txt [N] [SEED]"""
import sys

import numpy as np

out = sys.argv[1]
n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
rng = np.random.default_rng(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
side = (n * 9.0) ** 0.5
row = min(200, n // 10)
dup = min(100, n // 20)
m = n - row - dup
x = rng.uniform(0.0, side, m)
y = rng.uniform(0.0, side, m)
x = np.concatenate([x, np.linspace(0.0, side, row), x[:dup]])
y = np.concatenate([y, np.zeros(row), y[:dup]])
z = (150.0 + 18.0 * np.sin(x / 140.0) * np.cos(y / 190.0) + 6.0 * np.sin(x / 31.0 + y / 47.0)
     + 0.6 * np.sin(x / 4.3) * np.cos(y / 5.1) + rng.normal(0.0, 0.05, n))
z = np.round(z, 2)
with open(out, "w") as f:
    for i in range(n):
        f.write("%.3f %.3f %.2f P%d\n" % (7400000.0 + x[i], 6172000.0 + y[i], z[i], i + 1))
