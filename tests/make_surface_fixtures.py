#!/usr/bin/python3
"""Builds the survey sites of the TIN coverage tests in tests/fixtures/surface/.

Run with Debian's interpreter: /usr/bin/python3 tests/make_surface_fixtures.py
Each site is JSON: {"points": [[name, east, north, height], ...], "boundaries":
[[point name, ...], ...], "interval": metres, optional "added": [[name, east, north,
height], ...] (points surveyed after the first build)}. Sites are random but seeded, in
six- and seven-digit coordinates, with frame points along the outlines (the boundary
vertices), duplicate and collinear points and heights exactly on a contour level.
"""
import json
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures", "surface")
E0, N0 = 412300.0, 6127400.0


class Site:
    def __init__(self, seed, interval=0.5):
        self.rng = np.random.default_rng(seed)
        self.points = []
        self.boundaries = []
        self.interval = interval
        self.added = []

    def height(self, x, y):
        return 140.0 + 4.0 * math.sin(x / 17.0) * math.cos(y / 23.0) + 0.03 * x + 0.02 * y

    def add(self, x, y, z=None, into=None, prefix="p"):
        into = self.points if into is None else into
        if z is None:
            z = self.height(x, y) + 0.2 * (self.rng.random() - 0.5)
        name = "%s%d" % (prefix, len(self.points) + len(self.added) + 1)
        into.append([name, round(E0 + x, 3), round(N0 + y, 3), round(z, 3)])
        return name

    def frame(self, corners, step=10.0):
        """Frame points every `step` metres along the closed outline; returns the
        boundary as their names."""
        names = []
        for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
            n = max(1, int(round(math.hypot(bx - ax, by - ay) / step)))
            for k in range(n):
                t = k / n
                names.append(self.add(ax + t * (bx - ax), ay + t * (by - ay)))
        self.boundaries.append(names)
        return names

    def scatter(self, count, x0, y0, x1, y1, into=None, prefix="p"):
        for _ in range(count):
            self.add(x0 + (x1 - x0) * self.rng.random(), y0 + (y1 - y0) * self.rng.random(), into=into, prefix=prefix)

    def survey_quirks(self):
        # A duplicate of an existing point, three collinear points, a height on a level.
        name, e, n, z = self.points[len(self.points) // 2]
        self.points.append([name + "d", e, n, z])
        for k in range(3):
            self.add(31.0 + 2.0 * k, 7.0 + 1.0 * k)
        self.points[-1][3] = round(self.points[-1][3] / self.interval) * self.interval

    def json(self):
        d = {"points": self.points, "boundaries": self.boundaries, "interval": self.interval}
        if self.added:
            d["added"] = self.added
        return d


def l_and_rectangle():
    # An L with its notch and a rectangle 20 m east of it; points scattered over and
    # around both.
    s = Site(11)
    s.frame([(0, 0), (60, 0), (60, 30), (30, 30), (30, 60), (0, 60)])
    s.frame([(80, 0), (120, 0), (120, 50), (80, 50)])
    s.scatter(700, -10, -10, 130, 70)
    s.survey_quirks()
    return s


def long_hull():
    # A hexagon whose sides (95-117 m) exceed the long-triangle limit of about 85 m of a
    # 200 m site, its vertices the only points on the outline.
    s = Site(12)
    names = []
    for k, a in enumerate([0.0, 62.0, 118.0, 181.0, 242.0, 299.0]):
        r = 100.0
        names.append(s.add(100 + r * math.cos(math.radians(a)), 100 + r * math.sin(math.radians(a))))
    s.boundaries.append(names)
    rng = s.rng
    while len(s.points) < 160:
        x, y = 200 * rng.random(), 200 * rng.random()
        if math.hypot(x - 100, y - 100) < 80:
            s.add(x, y)
    s.survey_quirks()
    return s


def nested(seed):
    # A square with an inner pentagon; 40 points surveyed later inside the inner one.
    s = Site(100 + seed)
    s.frame([(0, 0), (100, 0), (100, 100), (0, 100)])
    s.frame([(30, 30), (72, 35), (75, 68), (50, 80), (28, 62)], step=7.0)
    s.scatter(150, 0.5, 0.5, 99.5, 99.5)
    s.survey_quirks()
    rng = s.rng
    while len(s.added) < 40:
        x, y = 30 + 45 * rng.random(), 30 + 50 * rng.random()
        if inside(x, y, [(30, 30), (72, 35), (75, 68), (50, 80), (28, 62)]):
            s.add(x, y, into=s.added, prefix="a")
    return s


def inside(x, y, poly):
    c = False
    for (ax, ay), (bx, by) in zip(poly, poly[1:] + poly[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            c = not c
    return c


def square_site(seed, size, count, frame_step, relief, interval):
    s = Site(seed, interval)
    s.height = relief
    s.frame([(0, 0), (size, 0), (size, size), (0, size)], step=frame_step)
    s.scatter(count, 0.0, 0.0, size, size)
    return s


def hilly_2km():
    return square_site(21, 2000.0, 2500, 100.0,
                       lambda x, y: 150 + 60 * math.sin(x / 310.0) * math.cos(y / 270.0) + 0.02 * x, 1.0)


def dem_30km():
    return square_site(22, 30000.0, 3000, 1500.0,
                       lambda x, y: 600 + 400 * math.sin(x / 4100.0) * math.cos(y / 3700.0) + 0.01 * y, 10.0)


def merge_site():
    # Site G: a square of frame points with points inside (merged with itself shifted).
    s = Site(31)
    s.frame([(0, 0), (40, 0), (40, 40), (0, 40)])
    s.scatter(120, 0.5, 0.5, 39.5, 39.5)
    return s


def break_line_site():
    # A hilly 200 m square, frame points every 10 m, 1500 random points, and a break line
    # over three measured points (its "line": their names) across the relief.
    s = Site(41)
    s.height = lambda x, y: 140.0 + 9.0 * math.sin(x / 23.0) * math.cos(y / 19.0) + 0.04 * x
    s.frame([(0, 0), (200, 0), (200, 200), (0, 200)])
    s.scatter(1500, 0.5, 0.5, 199.5, 199.5)
    line = [s.add(23.7, 31.9), s.add(171.3, 118.6), s.add(64.2, 183.4)]
    # Lines that meet others between their vertices, each case drawn in order: a line
    # across both segments of the first one; a line crossing itself; a line through the
    # first one's middle vertex (A1 is the midpoint of its two picks), between its arms.
    across = [s.add(100.0, 195.0), s.add(120.0, 10.0)]
    loop = [s.add(30.0, 120.0), s.add(90.0, 190.0), s.add(110.0, 130.0), s.add(20.0, 170.0)]
    through = [s.add(151.3, 124.6), s.add(191.3, 112.6)]
    # A measured point exactly on a straight line's segment (on the millimetre grid),
    # and a second line starting from it.
    straight = [s.add(40.0, 60.0), s.add(160.0, 100.0)]
    on_it = [s.add(100.0, 80.0), s.add(100.0, 20.0)]
    d = s.json()
    d["line"] = line
    d["crossing_cases"] = [
        {"name": "two lines", "lines": [line, across], "crossings": crossings([line, across], d)},
        {"name": "itself", "lines": [loop], "crossings": crossings([loop], d)},
        # Drawn as the canvas draws it: the measured vertex it passes becomes its own.
        {"name": "at a vertex", "lines": [line, through], "crossings": 0, "over_measured": True},
        {"name": "measured point on a segment", "lines": [straight, on_it], "crossings": 0},
    ]
    # A base point deleted: the line goes straight from the point before it to the one
    # after; a line left with one point goes. "crossings": where the lines as they are
    # left cross between their picks (shapely), plus those kept where the remaining
    # segments are the drawn ones. The loop's first and third picks make a line that
    # crosses the first line's chord only once its middle point is gone.
    chord = [loop[0], loop[2]]
    d["deletion_cases"] = [
        {"name": "the middle pick", "lines": [line], "deleted": line[1], "crossings": 0, "lines_left": 1},
        {"name": "the first pick", "lines": [line], "deleted": line[0], "crossings": 0, "lines_left": 1},
        {"name": "the last pick", "lines": [line], "deleted": line[2], "crossings": 0, "lines_left": 1},
        {"name": "the middle pick, the chord across a line", "lines": [line, chord], "deleted": line[1],
         "crossings": crossings([[line[0], line[2]], chord], d), "lines_left": 2,
         "crossings_before": crossings([line, chord], d)},
        {"name": "a two-pick line's end on a segment", "lines": [straight, on_it], "deleted": on_it[1],
         "crossings": 0, "lines_left": 1},
        {"name": "a two-pick line across another", "lines": [line, across], "deleted": across[0],
         "crossings": crossings([line, across], d), "lines_left": 1},
    ]
    return d


def crossings(lines, site):
    """Points where the lines cross between vertices (shapely), a line with itself
    included: what the program must add."""
    from shapely.geometry import LineString

    where = {p[0]: (p[1], p[2]) for p in site["points"]}
    segs = [(i, k, LineString([where[a], where[b]]))
            for i, names in enumerate(lines) for k, (a, b) in enumerate(zip(names, names[1:]))]
    found = 0
    for x, (i, k, a) in enumerate(segs):
        for j, m, b in segs[x + 1:]:
            if i == j and m == k + 1:
                continue
            hit = a.intersection(b)
            if hit.is_empty:
                continue
            assert hit.geom_type == "Point", (i, k, j, m)
            ends = [a.coords[0], a.coords[1], b.coords[0], b.coords[1]]
            if all(math.hypot(hit.x - e[0], hit.y - e[1]) > 1e-6 for e in ends):
                found += 1
    return found


def several_boundaries():
    # Sites of several boundaries for partial builds of one of them: an L and a
    # rectangle with frame points and 500 random points; two touching rectangles; three
    # adjacent squares; a hull with two inner rectangles; two rectangles whose outlines
    # cross between survey points (points at the 8 corners only).
    sites = []
    s = Site(51)
    s.frame([(0, 0), (60, 0), (60, 30), (30, 30), (30, 60), (0, 60)])
    s.frame([(80, 0), (120, 0), (120, 50), (80, 50)])
    s.scatter(500, -10, -10, 130, 70)
    sites.append(s.json())
    s = Site(52)
    s.frame([(0, 0), (50, 0), (50, 40), (0, 40)])
    # The second rectangle shares the first one's east side and its frame points.
    east = [b for b in s.boundaries[0] if abs(float([p for p in s.points if p[0] == b][0][1]) - (E0 + 50)) < 1e-6]
    east.sort(key=lambda b: [p for p in s.points if p[0] == b][0][2])
    names = list(east)
    for (ax, ay), (bx, by) in [((50, 40), (90, 40)), ((90, 40), (90, 0)), ((90, 0), (50, 0))]:
        n = int(round(math.hypot(bx - ax, by - ay) / 10.0))
        for k in range(n):
            t = k / n
            if (ax, ay) == (50, 40) and k == 0:
                continue
            names.append(s.add(ax + t * (bx - ax), ay + t * (by - ay)))
    s.boundaries.append(names)
    s.scatter(500, 0.5, 0.5, 89.5, 39.5)
    sites.append(s.json())
    s = Site(53)
    corners = {}

    def corner(x, y):
        if (x, y) not in corners:
            corners[(x, y)] = s.add(x, y)
        return corners[(x, y)]

    for k in range(3):
        s.boundaries.append([corner(40 * k, 0), corner(40 * k + 40, 0), corner(40 * k + 40, 40), corner(40 * k, 40)])
    s.scatter(500, 0.5, 0.5, 119.5, 39.5)
    sites.append(s.json())
    s = Site(54)
    s.frame([(0, 0), (150, 0), (150, 100), (0, 100)], step=25.0)
    s.frame([(20, 20), (60, 20), (60, 60), (20, 60)])
    s.frame([(90, 30), (130, 30), (130, 80), (90, 80)])
    s.scatter(500, 0.5, 0.5, 149.5, 99.5)
    sites.append(s.json())
    s = Site(55)
    s.boundaries.append([s.add(0, 0), s.add(60, 0), s.add(60, 40), s.add(0, 40)])
    s.boundaries.append([s.add(40, 20), s.add(100, 20), s.add(100, 60), s.add(40, 60)])
    s.scatter(500, 0.5, 0.5, 99.5, 59.5)
    sites.append(s.json())
    return sites


def hull_170():
    # A quadrilateral with a 170 m side, survey points only at its corners on the outline
    # and 800 random ones inside: the triangle on each long side has two sides of about
    # half its length, beyond the long-triangle limit of about 62 m.
    s = Site(61)
    corners = [(0, 0), (170, 0), (150, 110), (20, 120)]
    s.boundaries.append([s.add(x, y) for x, y in corners])
    rng = s.rng
    while len(s.points) < 804:
        x, y = 170 * rng.random(), 120 * rng.random()
        if inside(x, y, corners):
            s.add(x, y)
    return s


def nested_ring_7():
    # A square of frame points with an inner boundary of seven points only (no frame
    # points along it) among 600 random points.
    s = Site(62)
    s.frame([(0, 0), (120, 0), (120, 120), (0, 120)])
    ring = [(60 + 35 * math.cos(2 * math.pi * k / 7), 60 + 30 * math.sin(2 * math.pi * k / 7)) for k in range(7)]
    s.boundaries.append([s.add(x, y) for x, y in ring])
    s.scatter(600, 0.5, 0.5, 119.5, 119.5)
    return s


def merge_hilly(seed=63, frame=True):
    # A hilly 200 m square of 1500 random points, merged with itself shifted so that the
    # two squares overlap by a corner: with frame points every 10 m along its outline, or
    # with survey points only at its corners (the two outlines then cross between points).
    s = Site(seed)
    s.height = lambda x, y: 140.0 + 6.0 * math.sin(x / 29.0) * math.cos(y / 21.0) + 0.03 * y
    corners = [(0, 0), (200, 0), (200, 200), (0, 200)]
    if frame:
        s.frame(corners)
    else:
        s.boundaries.append([s.add(x, y) for x, y in corners])
    s.scatter(1500, 0.5, 0.5, 199.5, 199.5)
    return s


def write(name, data):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        json.dump(data, f, separators=(",", ":"))
        f.write("\n")


def main():
    write("l_and_rectangle.json", l_and_rectangle().json())
    write("long_hull.json", long_hull().json())
    write("nested.json", [nested(k).json() for k in range(34)])
    write("hilly_2km.json", hilly_2km().json())
    write("dem_30km.json", dem_30km().json())
    write("merge_site.json", merge_site().json())
    write("break_line.json", break_line_site())
    write("several_boundaries.json", several_boundaries())
    write("hull_170.json", hull_170().json())
    write("nested_ring_7.json", nested_ring_7().json())
    write("merge_hilly.json", merge_hilly().json())
    write("merge_corners.json", merge_hilly(64, frame=False).json())


if __name__ == "__main__":
    main()
