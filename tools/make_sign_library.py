#!/usr/bin/python3
"""Writes the symbol block library resources/условные_знаки/Vallorin_lib.dxf.

Blocks are drawn in paper millimetres at the sign's nominal size with the insertion
point (the survey point) at the origin. Every block named in the list file beside the
library gets one block, the fixed geodetic and geological signs theirs; a few signs
are drawn by hand below, the rest get a plain outline sign of their group.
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
    elif name == "11_7_Реперы_временные":
        blk.add_circle((0, 0), 1.0)
        blk.add_line((-1.0, 0), (1.0, 0))
    elif name == "6_Пункт_астрономич":
        solid_hatch(blk, star_pts(1.5, 0.6))
        solid_hatch(blk, circle_pts(0.1, 12))
    elif name == "41_1а_Вентиляторы_метро_наземные_квадрат":
        blk.add_wipeout([(-0.75, -0.75), (0.75, -0.75), (0.75, 0.75), (-0.75, 0.75)])
    elif name == "294_Пляжи_оборудованные":
        solid_hatch(blk, [(-1.0, -0.3), (1.0, -0.3), (1.0, -0.1), (-1.0, -0.1)])
        blk.add_lwpolyline([(-1.0, 0.2), (-0.5, 0.5), (0.0, 0.2), (0.5, 0.5), (1.0, 0.2)])
    elif name == "106_а_Опоры_деревянные_круг":
        blk.add_circle((0, 0), 0.6)
    elif name == "106_б_Опоры_деревянные_квадрат":
        blk.add_lwpolyline([(-0.6, -0.6), (0.6, -0.6), (0.6, 0.6), (-0.6, 0.6)], close=True)
    elif name in ("108_а_Опоры_бетонные_круг", "108_б_Опоры_бетонные_квадрат"):
        # a concrete support is drawn as its wooden analogue with a solid centre of this radius
        blk.add_circle((0, 0), 0.15)
    elif name == "115_ЛЭП_высокого_напряжения_на_деревянных_с":
        blk.add_blockref("106_а_Опоры_деревянные_круг", (0, 0))
        blk.add_line((-1.2, 0), (-0.6, 0))
        blk.add_line((0.6, 0), (1.2, 0))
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
    # blocks referenced by others first
    order = sorted(names, key=lambda n: 0 if n.startswith("106_") else 1)
    for name in order:
        blk = doc.blocks.new(name=name)
        if name in AREA_FILL:
            draw_area_fill(blk, name)
        elif not draw_special(doc, blk, name):
            draw_generic(blk, name)
    doc.saveas(OUT)
    print(f"{OUT}: {len(order)} blocks")


if __name__ == "__main__":
    main()
