#!/usr/bin/python3
"""Writes the symbol block library resources/условные_знаки/Vallorin_lib.dxf.

Blocks are drawn in paper millimetres at the sign's nominal size with the insertion
point (the survey point) at the origin. Every point sign of the catalogs has a drawing
of its own below, composed from the sign's name and the usual conventional signs of
topographic plans at 1:500 to 1:5000; the blocks of area fills and the other blocks the
list file names keep their simple group drawings.
Run with Debian's python3 (ezdxf): /usr/bin/python3 tools/make_sign_library.py
"""
import math
import pathlib
import re

import ezdxf

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDER = ROOT / "resources" / "условные_знаки"
LIST = FOLDER / "toposign_lib_block_names.md"
OUT = FOLDER / "Vallorin_lib.dxf"

FIXED = [
    "10_Пункт_закрепления_разбивочной_сетки_для_строительства_поперечников_и_осей_зданий_и_соор",
    "11_7_Реперы_временные", "11_Реперы", "12_Пересечния_координатных_осей",
    "1_Пункты_государственной_геодезической_сети",
    "5_1_Точки_плановых_съемочных_сетей_долговременного_закрепления_на_местности",
    "5_2_Точки_плановых_съемочных_сетей_временного_закрепления_на_местности",
    "5_3_Точки_плановых_съемочных_сетей_в_стенах_зданий", "6_Пункт_астрономич",
    "7_Пункты_ориентирные", "8_Знаки_межевые_граничные_столбы",
    "3_Пункты_геодезических_сетей_сгущения", "9_Столбы_закрепления_проекта_планировки",
    "89_Скважины_буровые_эксплуатационные", "89_1_Устья_разведочных_геологических_шурфов",
    "228_Растительность_водная_без_разделения_по_жизненым_формам",
]
# The blocks that fill vegetation areas, one per centre of the fill grid (the solitary
# bushes, 394, fill with their point sign).
AREA_FILL = [
    "368_Леса_естественные_высокоствольные", "369_Леса_угнетенные_низкорослые_и_карликовые", "370_Криволесье",
    "371_Поросль_леса", "373_Лесопосадки_молодые_питомники", "379_Редколесье_высокоствольное",
    "380_Редколесье_угнетенное_низкорослое_и_карликовое", "381_Редкая_поросль_леса", "382_Буреломы_и_ветровалы",
    "383_Участки_леса_горелые_и_сухостойные", "384_Участки_леса_вырубленные_вырубки",
    "391_Стланик", "392_Заросли_бамбука", "393_Заросли_мангровые",
    "395_1_Кустарники_отдельные_группы", "395_2_Кустарники_заросли", "396_1_Кустарники_колючие_отдельные_группы",
    "396_2_Кустарники_колючие_заросли", "398_1_Саксаул", "399_Полукустарники_полынь_терескен_сарсазан_и_др",
    "400_Кустарнички_багульник_подбел_черника_вереск_и_др",
    "403_Растительность_травяная_влаголюбивая", "406_Растительность_травяная_степная_ковыль_типчак_и_др",
    "407_Растительность_моховая_гипновые_сфагновые_и_др_мхи", "408_Растительность_лишайниковая_ягель_и_др",
    "410_Ягодники", "411_Виноградники", "414_Питомники_плодовые", "415_Плантации_технических_культур",
    "418_1_Поля_рисовые_затопляемые_водой",
    "229_Водоросли", "230_Растительность_водная_травяная_с_плавающими_листьями",
    "231_Растительность_водная_травяная_с_погруженными_листьями", "232_Растительность_водная_моховая",
]
# Blocks of the surface fills that the sign list does not name (placed on a grid inside
# a surface area, never as signs of their own).
SURFACE_FILL = [
    "463_а_Поверхности_бугристые", "463_б_Поверхности_бугристые", "464_Поверхности_кочковатые", "457_Такыры",
]
# Blocks drawn only as pictures of the Symbols menu's area entries (stone and gravel).
ICON_ONLY = ["348_Скопления_камней"]
# The library keeps this power-line name cut short; the program maps the long one to it.
RENAMED = {"115_ЛЭП_высокого_напряжения_на_деревянных_столбах": "115_ЛЭП_высокого_напряжения_на_деревянных_с"}


def listed_names():
    names = []
    for raw in LIST.read_text(encoding="utf-8").splitlines():
        line = raw.strip().replace("\\_", "_").lstrip("#").strip()
        m = re.match(r"^(\d+_\S+)", line)
        if m:
            names.append(RENAMED.get(m.group(1), m.group(1)))
    return names


def circle_pts(r, n, cx=0.0, cy=0.0):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def star_pts(r_out, r_in, n=5):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.pi / 2 + math.pi * i / n
        pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def solid_hatch(blk, pts):
    h = blk.add_hatch(color=7)
    h.paths.add_polyline_path(pts, is_closed=True)
    return h


def draw_special(doc, blk, name):
    """Signs whose form the program's drawing rules rely on."""
    if name == "348_Скопления_камней":
        # a heap of five stones of unequal size, each a closed outline
        for cx, cy, r in ((-0.9, -0.5, 0.45), (0.0, -0.6, 0.55), (0.9, -0.45, 0.4), (-0.4, 0.4, 0.42), (0.5, 0.45, 0.38)):
            blk.add_lwpolyline(circle_pts(r, 7, cx, cy), close=True)
    elif name == "11_Реперы":
        # benchmark: a circle of two half arcs, the lower half filled, a small wipeout inside
        blk.add_arc((0, 0), 1.0, 0, 180)
        blk.add_arc((0, 0), 1.0, 180, 360)
        solid_hatch(blk, [(-1.0, 0.0)] + [(math.cos(-math.pi * i / 12), math.sin(-math.pi * i / 12))
                                          for i in range(12, -1, -1)][1:])
        blk.add_wipeout([(-0.2, -0.2), (0.2, -0.2), (0.2, 0.2), (-0.2, 0.2)])
    elif name == "6_Пункт_астрономич":
        solid_hatch(blk, star_pts(1.5, 0.6))
        solid_hatch(blk, circle_pts(0.1, 12))
    elif name == "41_1а_Вентиляторы_метро_наземные_квадрат":
        # the program draws the outline of this wipeout scaled to 1.5 mm: a ventilator
        # kiosk with cut corners, told apart from the plain square of a support
        c = 0.22
        blk.add_wipeout([(-0.75, -0.75 + c), (-0.75 + c, -0.75), (0.75 - c, -0.75), (0.75, -0.75 + c),
                         (0.75, 0.75 - c), (0.75 - c, 0.75), (-0.75 + c, 0.75), (-0.75, 0.75 - c)])
    elif name == "294_Пляжи_оборудованные":
        solid_hatch(blk, [(-1.0, -0.3), (1.0, -0.3), (1.0, -0.1), (-1.0, -0.1)])
        blk.add_lwpolyline([(-1.0, 0.2), (-0.5, 0.5), (0.0, 0.2), (0.5, 0.5), (1.0, 0.2)])
    elif name == "106_а_Опоры_деревянные_круг":
        blk.add_circle((0, 0), 0.6)
    elif name == "106_б_Опоры_деревянные_квадрат":
        blk.add_lwpolyline([(-0.6, -0.6), (0.6, -0.6), (0.6, 0.6), (-0.6, 0.6)], close=True)
    elif name in ("108_а_Опоры_бетонные_круг", "108_б_Опоры_бетонные_квадрат"):
        # a concrete support is drawn as its wooden analogue with a solid centre of this radius
        blk.add_circle((0, 0), 0.2)
    elif name == "462_а_Поверхности_полигональные":
        blk.add_wipeout([(-1, -1), (1, -1), (1.2, 0.6), (-0.4, 1.1)])
    elif name == "462_б_Поверхности_пятнистые":
        blk.add_ellipse((0, 0), major_axis=(1.0, 0.3), ratio=0.5)
        blk.add_wipeout([(-0.8, -0.5), (0.8, -0.5), (0.8, 0.5), (-0.8, 0.5)])
    elif name == "463_а_Поверхности_бугристые":  # a hummock: a low arc
        blk.add_arc((0, -0.3), 0.6, 0, 180)
    elif name == "463_б_Поверхности_бугристые":  # a hummock with its top marked
        blk.add_arc((0, -0.3), 0.6, 0, 180)
        blk.add_circle((0, 0.05), 0.1)
    elif name == "464_Поверхности_кочковатые":  # a tussock: three blades from one foot
        for top in ((-0.4, 0.5), (0.0, 0.6), (0.4, 0.5)):
            blk.add_line((0, -0.1), top)
    elif name == "457_Такыры":  # a cell of the cracked clay crust
        blk.add_lwpolyline([(-0.6, -0.3), (0.0, -0.6), (0.6, -0.3), (0.6, 0.3), (0.0, 0.6), (-0.6, 0.3)],
                           close=True)
    elif name == "89_Скважины_буровые_эксплуатационные":
        blk.add_circle((0, 0), 1.0)
        solid_hatch(blk, circle_pts(0.4, 16))
    else:
        return False
    return True


class Sign:
    """The primitives of one point sign, written so that the library reader keeps them all.

    A block with a solid fill drops the outline of a small closed polyline, so closed
    outlines of filled signs are written as open polylines that return to their start.
    Curves other than full circles are written as polylines: an arc would give the whole
    disc of its circle as the sign's white underlay.
    """

    def __init__(self):
        self.outlines = []  # (points, closed)
        self.lines = []
        self.circles = []
        self.fills = []

    def line(self, a, b):
        self.lines.append((a, b))
        return self

    def poly(self, pts, closed=False):
        self.outlines.append(([tuple(p) for p in pts], closed))
        return self

    def rect(self, x0, y0, x1, y1):
        return self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], closed=True)

    def circle(self, c, r):
        self.circles.append((tuple(c), r))
        return self

    def arc(self, c, r, a0, a1, n=12):
        return self.poly(arc_pts(c, r, a0, a1, n))

    def fill(self, pts):
        self.fills.append([tuple(p) for p in pts])
        return self

    def dot(self, c=(0.0, 0.0), r=0.2):
        return self.fill(circle_pts(r, 16, c[0], c[1]))

    def emit(self, blk):
        for pts in self.fills:
            solid_hatch(blk, pts)
        filled = bool(self.fills)
        for pts, closed in self.outlines:
            if closed and filled:
                blk.add_lwpolyline(pts + [pts[0]])
            else:
                blk.add_lwpolyline(pts, close=closed)
        for a, b in self.lines:
            blk.add_line(a, b)
        for c, r in self.circles:
            blk.add_circle(c, r)

    def check_fill_layers(self, name):
        """Fills of very different reach would be drawn as a star with a centre dot."""
        if len(self.fills) < 2:
            return
        reach = [max(math.hypot(x, y) for x, y in f) for f in self.fills]
        bg = max(reach)
        big = [r for r in self.circles if r[1] >= 0.2]
        if big:
            largest = max(r for _, r in big)
            bg = max([bg] + [math.hypot(*c) + r for c, r in big if r >= 0.9 * largest - 1e-9])
        threshold = max(0.3, 0.38 * bg)
        small = [r < threshold for r in reach]
        assert all(small) or not any(small), f"{name}: fills of mixed reach {reach}"


def arc_pts(c, r, a0, a1, n=12):
    return [(c[0] + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             c[1] + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def tri_pts(side, cx=0.0, cy=0.0, up=True):
    """An equilateral triangle about its centre."""
    r = side / math.sqrt(3)
    base = 90 if up else -90
    return [(cx + r * math.cos(math.radians(base + 120 * i)), cy + r * math.sin(math.radians(base + 120 * i)))
            for i in range(3)]


def wave_pts(x0, x1, y, amp, humps, n_per=6):
    n = humps * n_per
    return [(x0 + (x1 - x0) * i / n, y + amp * math.sin(math.pi * 2 * humps * i / n)) for i in range(n + 1)]


def scallop_pts(cx, cy, r, lobes, depth, n=72):
    """A crown outline with rounded lobes."""
    return [(cx + (r - depth * (1 - abs(math.cos(lobes * math.pi * i / n)))) * math.cos(2 * math.pi * i / n),
             cy + (r - depth * (1 - abs(math.cos(lobes * math.pi * i / n)))) * math.sin(2 * math.pi * i / n))
            for i in range(n)]


def hatch_ticks(s, x0, x1, y, n, length=0.3):
    """Short slanted ticks under a line: the mark of a wall or of firm ground."""
    for i in range(n):
        x = x0 + (x1 - x0) * (i + 0.5) / n
        s.line((x, y), (x - length, y - length))


# Point signs of the catalogs. Sizes are paper millimetres as drawn at 1:500 to 1:5000;
# the origin is where the sign stands on its survey point: the centre of a regular
# figure, the middle of the base of a sign drawn in elevation, the corner of a sign with
# a right angle at its foot, the centre of the lower figure of a combined sign.
def geodetic_signs():
    return {
        # triangle of 3 mm with the centre point
        "1_Пункты_государственной_геодезической_сети": Sign().poly(tri_pts(3.0), True).dot(r=0.25),
        # square of 2 mm around a circle with the centre point
        "3_Пункты_геодезических_сетей_сгущения": Sign().rect(-1, -1, 1, 1).circle((0, 0), 0.5).dot(r=0.18),
        # circle with the centre point and four ticks: a mark fixed for long
        "5_1_Точки_плановых_съемочных_сетей_долговременного_закрепления_на_местности": (
            Sign().circle((0, 0), 0.75).dot(r=0.2).line((0, 0.75), (0, 1.25)).line((0, -0.75), (0, -1.25))
            .line((0.75, 0), (1.25, 0)).line((-0.75, 0), (-1.25, 0))),
        # the centre point in a broken circle: a stake for the time of the survey
        "5_2_Точки_плановых_съемочных_сетей_временного_закрепления_на_местности": dashed_circle(0.75, 4).dot(r=0.2),
        # circle with the centre point on the wall line
        "5_3_Точки_плановых_съемочных_сетей_в_стенах_зданий": wall_mark(),
        # sighting mark: a small triangle inside a larger one
        "7_Пункты_ориентирные": Sign().poly(tri_pts(2.6), True).poly(tri_pts(1.1), True),
        # boundary post: a filled diamond
        "8_Знаки_межевые_граничные_столбы": Sign().fill([(0, 0.7), (0.7, 0), (0, -0.7), (-0.7, 0)]),
        # post of the planning layout: square with its diagonals
        "9_Столбы_закрепления_проекта_планировки": (
            Sign().rect(-0.8, -0.8, 0.8, 0.8).line((-0.8, -0.8), (0.8, 0.8)).line((-0.8, 0.8), (0.8, -0.8))),
        # layout grid point: square with the grid cross running through it
        "10_Пункт_закрепления_разбивочной_сетки_для_строительства_поперечников_и_осей_зданий_и_соор": (
            Sign().rect(-0.8, -0.8, 0.8, 0.8).line((-1.3, 0), (1.3, 0)).line((0, -1.3), (0, 1.3))),
        # intersection of grid axes: the bare cross
        "12_Пересечния_координатных_осей": Sign().line((-1.5, 0), (1.5, 0)).line((0, -1.5), (0, 1.5)),
        # mouth of an exploration pit: the pit square, half of it dark
        "89_1_Устья_разведочных_геологических_шурфов": (
            Sign().rect(-0.8, -0.8, 0.8, 0.8).fill([(-0.8, -0.8), (0.8, -0.8), (-0.8, 0.8)])),
        # temporary bench mark: circle with its horizontal diameter
        "11_7_Реперы_временные": Sign().circle((0, 0), 1.0).line((-1.0, 0), (1.0, 0)),
    }


def dashed_circle(r, dashes):
    s = Sign()
    step = 360.0 / dashes
    for i in range(dashes):
        s.arc((0, 0), r, i * step + step * 0.25, i * step + step * 0.75, 4)
    return s


def wall_mark():
    s = Sign().circle((0, 0), 0.7).dot(r=0.2)
    s.line((-1.2, -0.9), (1.2, -0.9))
    hatch_ticks(s, -1.2, 1.2, -0.9, 5)
    return s


def structure_signs():
    pagoda = Sign().line((-1.0, 0), (1.0, 0))
    pagoda.poly([(-0.7, 0), (-0.7, 0.5), (-1.0, 0.5), (-0.5, 1.0), (-0.5, 1.3), (-0.75, 1.3), (-0.3, 1.8),
                 (0, 2.5), (0.3, 1.8), (0.75, 1.3), (0.5, 1.3), (0.5, 1.0), (1.0, 0.5), (0.7, 0.5), (0.7, 0)])
    chimney_smoke = [(0.2, 2.4), (0.4, 2.65), (0.3, 2.9), (0.55, 3.1)]
    return {
        # a cross on a foot
        "30_Знаки_с_религиозными_обозначениями": (
            Sign().line((-0.5, 0), (0.5, 0)).line((0, 0), (0, 2.6)).line((-0.6, 1.9), (0.6, 1.9))),
        # round ventilator: two concentric circles
        "41_1б_Вентиляторы_метро_наземные_круг": Sign().circle((0, 0), 0.75).circle((0, 0), 0.4),
        # metro entrance: the letter M
        "42_Входы_в_метро": Sign().poly([(-0.8, -0.7), (-0.8, 0.7), (0, -0.2), (0.8, 0.7), (0.8, -0.7)]),
        "60_Пагоды_и_храмы_буддийские": pagoda,
        # obelisk on a pedestal
        "66_Памятники_монументы": (
            Sign().rect(-0.7, 0, 0.7, 0.4).poly([(-0.4, 0.4), (-0.25, 2.2), (0, 2.6), (0.25, 2.2), (0.4, 0.4)])),
        # a grave: a small cross on its mound
        "69_Могилы_отдельные": (
            Sign().arc((0, 0), 0.6, 0, 180).line((-0.6, 0), (0.6, 0)).line((0, 0.6), (0, 1.8))
            .line((-0.35, 1.35), (0.35, 1.35))),
        # oil seep: a drop
        "93_а_Выходы_нефти": Sign().fill(drop_pts(0.55)),
        "93_б_Выходы_нефти": Sign().poly(drop_pts(0.55), True),
        # oil or gas derrick: the tower over the circle of the well
        "95_Вышки_нефтяные_и_газовые": (
            Sign().circle((0, 0), 0.5).poly([(-0.6, 0.5), (0, 2.8), (0.6, 0.5)])
            .line((-0.42, 1.2), (0.42, 1.2)).line((-0.23, 1.9), (0.23, 1.9))),
        # building with a chimney: the house square with the filled stack on its roof
        "99_Здания_с_трубами": Sign().rect(-0.8, -0.8, 0.8, 0.8).fill([(0.2, 0.8), (0.5, 0.8), (0.5, 1.6), (0.2, 1.6)]),
        # lightning rod on a concrete post: the post with its point and the bolt above
        "102_Молниеотводы_громоотводы_на_столбах_бетон": (
            Sign().circle((0, 0), 0.5).dot(r=0.15)
            .poly([(0, 0.5), (0.35, 1.15), (-0.25, 1.35), (0.15, 2.2)]).poly([(-0.05, 1.9), (0.15, 2.2), (0.25, 1.85)])),
        # radio or television mast: a lattice tower with its beacon
        "103_Мачты_и_башни_радио_и_телевизионные": (
            Sign().poly([(-0.6, 0), (0, 2.6), (0.6, 0)]).line((-0.6, 0), (0.6, 0)).line((-0.35, 1.1), (0.35, 1.1))
            .circle((0, 2.85), 0.25).arc((0, 2.85), 0.55, 120, 240, 6).arc((0, 2.85), 0.55, -60, 60, 6)),
        # boiler house chimney: a tapering stack with smoke
        "104_Трубы_дымоходные_котельных": (
            Sign().poly([(-0.45, 0), (-0.2, 2.4), (0.2, 2.4), (0.45, 0)]).line((-0.6, 0), (0.6, 0)).poly(chimney_smoke)),
        # electric clock on a post: the dial with its hands
        "110_2а_Часы_электрические_на_столбах2": (
            Sign().circle((0, 0), 0.8).line((0, 0), (0, 0.55)).line((0, 0), (0.4, -0.2)).dot(r=0.12)),
    }


def drop_pts(r):
    # the round bottom between the two tangents from the tip
    return arc_pts((0, 0), r, 150, 390, 16) + [(0, 2.0 * r)]


def networks_signs():
    return {
        # floodlight on a post: the post and its beam
        "111_Прожекторы_на_столбах": (
            Sign().circle((0, 0), 0.45).poly([(0.45, 0.15), (1.6, 0.7)]).poly([(0.45, -0.15), (1.6, -0.7)])
            .arc((0.4, 0), 1.35, -28, 28, 6)),
        # street lamp on a post: the post, its arm and the lamp
        "112_Фонари_электрические_на_столбах": (
            Sign().circle((0, 0), 0.4).poly([(0, 0.4), (0, 1.4), (0.8, 1.4)]).dot((0.8, 1.05), 0.28)),
        # transformer: two interlinked windings
        "113_Трансформаторы_на_столбах_и_постаментах": Sign().circle((-0.35, 0), 0.55).circle((0.35, 0), 0.55),
        # high-voltage line on wooden posts: the post and two arrows along the wires
        "115_ЛЭП_высокого_напряжения_на_деревянных_с": power_line_post(),
        # transformer booth: the booth square with the lightning bolt
        "116_Будки_трансформаторные_подстанции_электрические": (
            Sign().rect(-0.8, -0.8, 0.8, 0.8).poly([(0.25, 0.6), (-0.3, 0.0), (0.3, 0.0), (-0.25, -0.6)])),
        # manhole, purpose not told: circle with a diagonal cross
        "117_1_Колодцы_без_разделения_по_назначению": (
            Sign().circle((0, 0), 0.8).line((-0.57, -0.57), (0.57, 0.57)).line((-0.57, 0.57), (0.57, -0.57))),
        # manhole on a water main: circle with a wave
        "117_2_Колодцы_на_водопроводах": Sign().circle((0, 0), 0.8).poly(wave_pts(-0.6, 0.6, 0, 0.2, 2)),
        # round gully grating: circle with its bars
        "128_1_Решетки_сточные_круг": (
            Sign().circle((0, 0), 0.8).line((-0.69, 0.4), (0.69, 0.4)).line((-0.8, 0), (0.8, 0))
            .line((-0.69, -0.4), (0.69, -0.4))),
        # telephone distribution cabinet: the cabinet with its door split
        "130_Шкафы_телефонные_распределительные": (
            Sign().rect(-1.0, -0.5, 1.0, 0.5).line((0, -0.5), (0, 0.5)).line((-1.0, 0), (1.0, 0))),
    }


def power_line_post():
    s = Sign().circle((0, 0), 0.6).line((-2.0, 0), (-0.6, 0)).line((0.6, 0), (2.0, 0))
    for x in (1.2, 1.6):  # two arrowheads on each side: high voltage
        s.poly([(x - 0.3, 0.25), (x, 0), (x - 0.3, -0.25)])
        s.poly([(-x + 0.3, 0.25), (-x, 0), (-x + 0.3, -0.25)])
    return s


def roads_signs():
    traffic = Sign().circle((0, 0), 0.35).line((0, 0.35), (0, 0.8)).rect(-0.35, 0.8, 0.35, 2.4)
    for y in (1.07, 1.6, 2.13):
        traffic.circle((0, y), 0.17)
    return {
        "178_Светофоры_на_столбах": traffic,
        # rail head level: the two rails with the levelled point between them
        "180_Отметки_высот_головки_рельса": (
            Sign().line((-0.9, 0.4), (0.9, 0.4)).line((-0.9, -0.4), (0.9, -0.4)).dot(r=0.18)),
        # mast signal: the mast on its foot with two lamps on an arm
        "181_Светофоры_мачтовые": (
            Sign().line((-0.5, 0), (0.5, 0)).line((0, 0), (0, 2.6)).line((0, 2.2), (0.3, 2.2))
            .circle((0.6, 2.2), 0.3).circle((0.6, 1.6), 0.3)),
        # semaphore: the mast and its raised arm
        "183_Семафоры": (
            Sign().line((-0.5, 0), (0.5, 0)).line((0, 0), (0, 2.6))
            .fill([(0, 2.15), (1.1, 2.65), (1.1, 2.95), (0, 2.45)])),
        # loading gauge over the track: two posts and the bar on them
        "186_Ворота_габаритные_над_железной_дорогой": (
            Sign().poly([(-1.0, 0), (-1.0, 1.6), (1.0, 1.6), (1.0, 0)]).line((-1.0, 1.3), (1.0, 1.3))
            .circle((-1.0, 0), 0.2).circle((1.0, 0), 0.2)),
        # road sign: a triangular plate on its post
        "206_1_Дорожные_знаки_указатели": (
            Sign().line((-0.4, 0), (0.4, 0)).line((0, 0), (0, 1.3)).poly(tri_pts(1.3, 0, 1.3 + 1.3 / math.sqrt(12)), True)),
        # trolleybus wire supports, round: the post (a point: concrete, a cross: metal)
        # and the two wires it carries
        "207_2_Опоры_троллейбусной_контактной_сети": trolley_post().dot(r=0.22),
        "207_3_Опоры_троллейбусной_контактной_сети": (
            trolley_post().line((-0.53, -0.53), (0.53, 0.53)).line((-0.53, 0.53), (0.53, -0.53))),
        # bus stop outside a settlement: the shelter with its roof and the stop post
        "209_Остановки_автобусов_и_троллейбусов_вне_населенных_пунктов": (
            Sign().poly([(-0.9, 0), (-0.9, 1.0), (0.9, 1.0), (0.9, 0)]).line((-1.2, 1.25), (1.2, 1.25))
            .line((-1.2, 0), (1.2, 0)).line((1.5, 0), (1.5, 1.6)).circle((1.5, 1.9), 0.3)),
    }


def trolley_post():
    return Sign().circle((0, 0), 0.75).line((0.72, 0.25), (2.0, 0.25)).line((0.72, -0.25), (2.0, -0.25))


def hydro_signs():
    buoy = Sign().poly(wave_pts(-0.9, 0.9, 0, 0.12, 2)).fill([(-0.45, 0), (0.45, 0), (0.2, 0.8), (-0.2, 0.8)])
    buoy.line((0, 0.8), (0, 1.5))
    for a in (30, 90, 150):
        buoy.line((0.35 * math.cos(math.radians(a)), 1.6 + 0.35 * math.sin(math.radians(a))),
                  (0.7 * math.cos(math.radians(a)), 1.6 + 0.7 * math.sin(math.radians(a))))
    fountain = Sign().circle((0, 0), 0.9).line((0, -0.5), (0, 0.55))
    fountain.poly([(0, 0.55), (-0.3, 0.5), (-0.5, 0.2), (-0.55, -0.2)]).poly([(0, 0.55), (0.3, 0.5), (0.5, 0.2), (0.55, -0.2)])
    return {
        "285_Буи_светящие": buoy,
        # direction of flow: an arrow with a filled head
        "290_Характеристики_водотоков_направление_течения": (
            Sign().line((-2.0, 0), (1.2, 0)).fill([(1.0, 0.35), (2.0, 0), (1.0, -0.35)])),
        # well: circle with a cross
        "295_Колодцы": well(),
        # well with a sweep: the well and the sweep on its post
        "296_Колодцы_с_журавлем": well().line((0.9, -0.5), (0.9, 1.2)).line((-0.4, 2.0), (1.8, 0.6)),
        # standpipe: the right angle at its foot, the pipe and its head
        "304_Колонки_водоразборные": (
            Sign().line((0, 0), (0.7, 0)).line((0, 0), (0, 1.3)).circle((0, 1.65), 0.35).line((0.35, 1.65), (0.8, 1.45))),
        # hydrant: the standpipe circle with its two outlets and a filled point
        "306_Гидранты_пожарные_поливочные_и_др": (
            Sign().circle((0, 0), 0.7).line((-1.2, 0), (-0.7, 0)).line((0.7, 0), (1.2, 0))
            .fill([(-0.35, -0.3), (0.35, -0.3), (0, 0.45)])),
        # sprinkler connection: the hydrant square and its spray
        "307_Узлы_подключения_дождевальных_машин": (
            Sign().rect(-0.5, -0.5, 0.5, 0.5).line((0, 0.5), (-0.7, 1.3)).line((0, 0.5), (0, 1.5)).line((0, 0.5), (0.7, 1.3))),
        "310_Фонтаны": fountain,
        # spring: its source and the stream leaving it
        "311_Источники_естественные_ключи_родники_оборудованные": (
            Sign().circle((0, 0), 0.5).dot(r=0.15).poly(wave_pts(0.5, 2.3, 0, 0.18, 2))),
    }


def well():
    return Sign().circle((0, 0), 0.75).line((-0.75, 0), (0.75, 0)).line((0, -0.75), (0, 0.75))


def ring_ticks(s, r0, r1, n, phase=0.0):
    for i in range(n):
        a = 2 * math.pi * i / n + phase
        s.line((r0 * math.cos(a), r0 * math.sin(a)), (r1 * math.cos(a), r1 * math.sin(a)))
    return s


def landmark_signs():
    stone = [(-0.7, -0.45), (0.3, -0.6), (0.75, -0.1), (0.45, 0.55), (-0.35, 0.6), (-0.8, 0.1)]
    cluster = Sign()
    for cx, cy, r in ((-0.7, -0.35, 0.4), (0.7, -0.35, 0.38), (0.0, 0.6, 0.42)):
        cluster.fill([(cx + x * r / 0.75, cy + y * r / 0.75) for x, y in stone])
    rock = Sign().poly([(-0.9, 0), (-0.6, 1.4), (-0.15, 2.2), (0.25, 1.5), (0.6, 1.9), (0.9, 0)])
    rock.line((-1.1, 0), (1.1, 0)).fill([(0.0, 0), (0.25, 1.5), (0.6, 1.9), (0.9, 0)])
    funnel = Sign().poly([(-1.0, 0.6), (0, -0.9), (1.0, 0.6)], True)
    for x in (-0.5, 0.0, 0.5):
        funnel.line((x, 0.6), (x * 0.6, 0.6 - 0.55))
    cave = Sign().poly(arc_pts((0, 0), 0.95, 0, 180, 16)).line((-1.2, 0), (1.2, 0)).fill(
        arc_pts((0, 0), 0.55, 0, 180, 12))
    return {
        # landmark stone: one stone, filled
        "346_Камни-ориентиры_отдельные": Sign().fill(stone),
        "347_Скопления_камней": cluster,
        # rock outcrop, drawn in elevation with its shaded side
        "348_Скалы_останцы": rock,
        # pit: a rim with hachures pointing in
        "350_Ямы": ring_ticks(Sign().circle((0, 0), 0.8), 0.8, 0.4, 8),
        # barrow: a rim with hachures pointing out and its top
        "352_Курганы": ring_ticks(Sign().circle((0, 0), 0.6).dot(r=0.15), 0.6, 1.1, 8),
        # karst funnel: the cone with hachures down its side
        "354_Воронки_карстовые_и_псевдокарстовые": funnel,
        # cave entrance: the arch over its dark opening
        "356_Входы_в_пещеры_и_гроты": cave,
    }


def trees_signs():
    palm = Sign().poly([(0, 0), (0.08, 0.8), (0.05, 1.6)]).line((-0.4, 0), (0.4, 0))
    for dx, dy in ((-0.9, -0.45), (-0.6, 0.2), (0.0, 0.45), (0.6, 0.2), (0.9, -0.45)):
        palm.poly([(0.05, 1.6), (0.05 + dx * 0.55, 1.6 + 0.3 + dy * 0.3), (0.05 + dx, 1.6 + dy)])
    bushes = Sign()
    for cx, cy in ((-0.5, 0.35), (0.5, 0.35), (0.0, 1.0)):
        bushes.circle((cx, cy), 0.35)
    thicket = Sign()
    for cx, cy in ((-1.0, 0.3), (0.0, 0.3), (1.0, 0.3), (-0.5, 1.0), (0.5, 1.0)):
        thicket.circle((cx, cy), 0.3)
    thicket.line((-1.4, 0), (1.4, 0))
    semi = Sign().line((0, 0), (0, 1.3)).poly([(0, 0.35), (-0.4, 0.55), (-0.55, 1.0)])
    semi.poly([(0, 0.35), (0.4, 0.55), (0.55, 1.0)]).dot((-0.55, 1.1), 0.14).dot((0.55, 1.1), 0.14).dot((0, 1.4), 0.14)
    aquatic = Sign().poly(wave_pts(-1.1, 1.1, 0, 0.15, 2))
    aquatic.poly([(0, 0.15), (-0.1, 0.7), (-0.45, 1.2)]).line((0, 0.15), (0, 1.4)).poly([(0, 0.15), (0.1, 0.7), (0.45, 1.2)])
    return {
        # species marks of a forest stand: the stem with its foot to the right and the
        # crown of its kind (a chevron for conifers, a circle for broadleaved trees)
        "367_1_Характеристики_лесных_древостоев_хвойные": (
            Sign().line((0, 0), (0.6, 0)).line((0, 0), (0, 1.8)).poly([(-0.45, 1.0), (0, 1.8), (0.45, 1.0)])),
        "367_2_Характеристики_лесных_древостоев_лиственные": (
            Sign().line((0, 0), (0.6, 0)).line((0, 0), (0, 1.0)).circle((0, 1.4), 0.4)),
        # single trees: the trunk and its crown, rounded lobes for broadleaved trees,
        # a toothed cone for conifers
        "388_1_Деревья_отдельно_стоящие_лиственные": (
            Sign().line((0, 0), (0, 0.7)).line((-0.4, 0), (0.4, 0)).poly(scallop_pts(0, 1.45, 0.8, 5, 0.15), True)),
        "388_2_Деревья_отдельно_стоящие_хвойные": conifer(),
        "389_Пальмы": palm,
        "395_Кустарники_отдельные_группы": bushes,
        "396_Кустарники_заросли": thicket,
        "400_Полукустарники_полынь_терескен_сарсазан_и_др": semi,
        "228_Растительность_водная_без_разделения_по_жизненым_формам": aquatic,
    }


def conifer():
    s = Sign().line((0, 0), (0, 0.5)).line((-0.4, 0), (0.4, 0))
    pts = [(-0.7, 0.5)]
    for i in range(1, 4):  # three tiers of branches up the cone
        y = 0.5 + 0.6 * i
        w = 0.7 * (1 - i / 4.0)
        pts += [(-w - 0.18, y - 0.3), (-w, y)]
    pts.append((0, 2.8))
    pts += [(x * -1, y) for x, y in reversed(pts[1:-1])]
    pts.append((0.7, 0.5))
    return s.poly(pts, True)


def point_signs():
    signs = {}
    for group in (geodetic_signs, structure_signs, networks_signs, roads_signs, hydro_signs, landmark_signs, trees_signs):
        signs.update(group())
    for name, s in signs.items():
        s.check_fill_layers(name)
    return signs


def draw_area_fill(blk, name):
    """One element of a vegetation fill, about 1 to 2 mm, centred on the grid point."""
    number = int(re.match(r"\d+", name).group(0))
    if number in (368, 373, 379):  # tall trees: a crown
        blk.add_circle((0, 0), 0.6)
    elif number in (369, 370, 371, 380, 381):  # low or young trees: a small crown
        blk.add_circle((0, 0), 0.3)
    elif number == 382:  # windfall: a fallen trunk
        blk.add_line((-0.6, -0.2), (0.6, 0.2))
        blk.add_line((0.3, 0.1), (0.5, 0.45))
    elif number in (383, 384):  # burnt or cut: a stump
        blk.add_line((-0.3, 0), (0.3, 0))
        blk.add_line((0, 0), (0, 0.5))
    elif 391 <= number <= 400:  # shrubs: a cluster of small crowns
        for cx, cy in ((-0.35, 0), (0.35, 0), (0, 0.5)):
            blk.add_circle((cx, cy), 0.2)
        if number == 396:
            blk.add_line((0, -0.2), (0, -0.6))
    elif 403 <= number <= 408:  # herbs: two short blades
        blk.add_line((-0.2, 0), (-0.3, 0.6))
        blk.add_line((0.2, 0), (0.3, 0.6))
    elif 410 <= number <= 418:  # gardens and fields: a stem with a fruit
        blk.add_line((0, -0.4), (0, 0.2))
        blk.add_circle((0, 0.45), 0.25)
    else:  # water plants: a wave with a leaf
        blk.add_lwpolyline([(-0.6, 0), (-0.3, 0.2), (0, 0), (0.3, 0.2), (0.6, 0)])
        blk.add_line((0, 0), (0, 0.5))


def draw_generic(blk, name):
    """A plain sign: its form tells the group apart, its size is about 2 mm."""
    number = int(re.match(r"\d+", name).group(0))
    if number < 20:  # geodetic points: triangle with a centre circle
        blk.add_lwpolyline([(-1.2, -0.7), (1.2, -0.7), (0.0, 1.4)], close=True)
        blk.add_circle((0, 0), 0.25)
    elif number < 110:  # structures: square with a mark
        blk.add_lwpolyline([(-0.8, -0.8), (0.8, -0.8), (0.8, 0.8), (-0.8, 0.8)], close=True)
        blk.add_line((0, -0.8), (0, 0.8))
    elif number < 170:  # utility networks: circle with a cross
        blk.add_circle((0, 0), 0.8)
        blk.add_line((-0.8, 0), (0.8, 0))
        blk.add_line((0, -0.8), (0, 0.8))
    elif number < 210:  # roads: a post with a disc
        blk.add_line((0, 0), (0, 1.2))
        blk.add_circle((0, 1.6), 0.4)
    elif number < 330:  # hydrography: circle with a wave
        blk.add_circle((0, 0), 0.9)
        blk.add_lwpolyline([(-0.6, 0), (-0.3, 0.2), (0, 0), (0.3, 0.2), (0.6, 0)])
    elif number < 360:  # landmarks: a filled triangle
        solid_hatch(blk, [(-0.7, -0.5), (0.7, -0.5), (0.0, 0.8)])
    else:  # vegetation: a crown on a stem
        blk.add_circle((0, 0.9), 0.6)
        blk.add_line((0, 0), (0, 0.3))


def main():
    doc = ezdxf.new("R2010", setup=False)
    doc.units = ezdxf.units.MM
    names = []
    for n in FIXED + AREA_FILL + SURFACE_FILL + ICON_ONLY + listed_names():
        if n not in names:
            names.append(n)
    signs = point_signs()
    order = names
    for name in order:
        blk = doc.blocks.new(name=name)
        if name in signs:
            signs[name].emit(blk)
        elif name in AREA_FILL:
            draw_area_fill(blk, name)
        elif not draw_special(doc, blk, name):
            draw_generic(blk, name)
    doc.saveas(OUT)
    print(f"{OUT}: {len(order)} blocks")


if __name__ == "__main__":
    main()
