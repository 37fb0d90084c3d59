"""Times numpy.loadtxt on a survey text file written by bench_point_import (name, north,
east, height, description per line), reading the three number columns as floats.
Prints the median of three runs in seconds and the number of rows."""
import sys
import time

import numpy as np


def main():
    path = sys.argv[1]
    times = []
    rows = 0
    for _ in range(3):
        start = time.perf_counter()
        a = np.loadtxt(path, usecols=(1, 2, 3))
        times.append(time.perf_counter() - start)
        rows = a.shape[0]
    times.sort()
    print("%.6f %d" % (times[1], rows))


if __name__ == "__main__":
    main()
