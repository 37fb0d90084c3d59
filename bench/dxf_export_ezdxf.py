"""Times ezdxf writing the entities that bench_dxf_export's BM_SaveDxfModel writes:
<prefix>.pts (float64 east, north, height per point), <prefix>.tri (int32 vertex indices
per triangle) and 10^4 drawing elements made by the same rule. Prints the seconds from
the new document to the saved file."""
import math
import sys
import time

import numpy as np
import ezdxf


def elements(msp, e0, n0):
    for i in range(10000):
        e, n = e0 + (i * 7) % 1000, n0 + (i * 13) % 1000
        kind = i % 5
        draw = {"layer": "Draw", "color": 7, "true_color": 0}
        if kind == 0:
            msp.add_lwpolyline([(e, n), (e + 20, n + 5)], dxfattribs=dict(draw, const_width=0.3, lineweight=30))
        elif kind == 1:
            # The dash pieces of a 2 m / 1 m pattern along the five vertices.
            pts = [(e, n), (e + 10, n), (e + 10, n + 10), (e + 20, n + 10), (e + 30, n + 15)]
            pos, on, left = 0.0, True, 2.0
            for a, b in zip(pts, pts[1:]):
                length = math.dist(a, b)
                used = 0.0
                while used < length - 1e-9:
                    step = min(left, length - used)
                    if on:
                        t0, t1 = used / length, (used + step) / length
                        msp.add_lwpolyline([(a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0),
                                            (a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1)],
                                           dxfattribs=dict(draw, const_width=0.13))
                    used += step
                    left -= step
                    if left <= 1e-9:
                        on = not on
                        left = 2.0 if on else 1.0
        elif kind == 2:
            ring = [(e, n), (e + 8, n), (e + 8, n + 4), (e, n + 4)]
            h = msp.add_hatch(color=7, dxfattribs={"layer": "Draw", "hatch_style": 2})
            h.paths.add_polyline_path(ring, is_closed=True)
            msp.add_lwpolyline(ring + [(e, n)], close=True, dxfattribs=dict(draw, const_width=0.13))
        elif kind == 3:
            msp.add_circle((e, n), 2.0, dxfattribs=dict(draw, lineweight=13))
        else:
            msp.add_text("Текст %d" % i, height=2.0, dxfattribs={"layer": "Draw", "style": "TESKAR_TEXT_ARIAL_RI",
                                                                  "insert": (e, n)})


def main():
    prefix, out = sys.argv[1], sys.argv[2]
    pts = np.fromfile(prefix + ".pts", dtype=np.float64).reshape(-1, 3)
    tri = np.fromfile(prefix + ".tri", dtype=np.int32).reshape(-1, 3)
    start = time.perf_counter()
    doc = ezdxf.new("R2010")
    for name in ("Draw", "TIN_surface", "Elevation_points", "Elevation_points_num", "Elevation_points_hight"):
        doc.layers.add(name)
    doc.styles.add("TESKAR_TEXT", font="tahoma.ttf")
    doc.styles.add("TESKAR_TEXT_ARIAL_RI", font="ariali.ttf")
    msp = doc.modelspace()
    elements(msp, pts[0][0], pts[0][1])
    for a, b, c in tri:
        va, vb, vc = (tuple(pts[a]), tuple(pts[b]), tuple(pts[c]))
        msp.add_3dface([va, vb, vc, vc], dxfattribs={"layer": "TIN_surface", "color": 8})
    for i, (e, n, z) in enumerate(pts):
        msp.add_point((e, n, z), dxfattribs={"layer": "Elevation_points", "color": 7, "true_color": 0})
        name = msp.add_text(str(i + 1), height=1.6, dxfattribs={"layer": "Elevation_points_num", "style": "TESKAR_TEXT"})
        name.set_placement((e - 1.0, n), align=ezdxf.enums.TextEntityAlignment.BOTTOM_RIGHT)
        msp.add_text("%.2f" % z, height=1.6, dxfattribs={"layer": "Elevation_points_hight", "style": "TESKAR_TEXT",
                                                          "insert": (e + 1.0, n + 0.5), "oblique": 10})
    doc.saveas(out)
    print(time.perf_counter() - start)
    return 0


if __name__ == "__main__":
    sys.exit(main())
