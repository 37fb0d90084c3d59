#!/usr/bin/python3
"""Writes the legend sheet of the point signs: every sign of the shipped block library
beside its name, at its size on a plan at 1:500 and enlarged three times, with its
insertion point marked in red on the enlargement.

usage: /usr/bin/python3 tools/make_sign_legend.py [OUT.pdf]   (default: docs/sign_legend.pdf)
Reads resources/условные_знаки/Vallorin_lib.dxf with ezdxf; draws with matplotlib.
"""
import math
import pathlib
import re
import sys

import ezdxf
import matplotlib

matplotlib.use("pdf")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.backends.backend_pdf import PdfPages  # noqa: E402
from matplotlib.patches import Polygon  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(ROOT))
import make_sign_library as lib  # noqa: E402

LIBRARY = ROOT.parent / "resources" / "условные_знаки" / "Vallorin_lib.dxf"
PAGE_W, PAGE_H = 210.0, 297.0
ROW_H = 9.0
ROWS_PER_PAGE = 29
PT_PER_MM = 72 / 25.4

# The point signs as the Symbols menu groups them; the blocks the program builds from
# others (the concrete supports) are drawn the way it draws them.
GROUPS = [
    ("Геодезические пункты", lambda n: re.match(r"(1|3|5_\d|6|7|8|9|10|11|11_7|12)_", n)),
    ("Геология", lambda n: n.startswith("89")),
    ("Сооружения", lambda n: 20 <= number(n) < 111),
    ("Инженерные сети", lambda n: 111 <= number(n) < 170),
    ("Дороги", lambda n: 170 <= number(n) < 212),
    ("Гидрография", lambda n: 280 <= number(n) < 330),
    ("Ориентиры, камни, скалы", lambda n: 340 <= number(n) < 360),
    ("Деревья и кустарники", lambda n: number(n) >= 360 or n.startswith("228_")),
]
# Blocks of the point-sign families that keep their own hand-drawn form in the library.
KEPT = ["11_Реперы", "6_Пункт_астрономич", "89_Скважины_буровые_эксплуатационные",
        "41_1а_Вентиляторы_метро_наземные_квадрат", "106_а_Опоры_деревянные_круг", "106_б_Опоры_деревянные_квадрат",
        "108_а_Опоры_бетонные_круг", "108_б_Опоры_бетонные_квадрат", "294_Пляжи_оборудованные"]
# Blocks that are not signs of the menus.
NOT_SIGNS = {"93_б_Выходы_нефти"}
WOOD = {"108_а_Опоры_бетонные_круг": "106_а_Опоры_деревянные_круг",
        "108_б_Опоры_бетонные_квадрат": "106_б_Опоры_деревянные_квадрат"}


def number(name):
    return int(re.match(r"\d+", name).group(0))


def label(name):
    parts = name.split("_")
    while parts and re.fullmatch(r"\d+[а-яА-Я]?\d*|[абвгд]", parts[0]):
        parts.pop(0)
    return " ".join(parts).replace("-", " ")


def flatten(doc, name):
    """Outlines and fills of a block in block units (millimetres), as the program reads them."""
    blk = doc.blocks.get(name)
    lines, fills = [], []
    if name == "41_1а_Вентиляторы_метро_наземные_квадрат":
        w = [e for e in blk if e.dxftype() == "WIPEOUT"][0]
        pts = [(v.x, v.y) for v in w.boundary_path]
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        f = 1.5 / max(max(xs) - min(xs), max(ys) - min(ys))
        cx, cy = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2
        ring = [(cx + (x - cx) * f, cy + (y - cy) * f) for x, y in pts]
        return [ring + [ring[0]]], []
    if name in WOOD:
        lines, fills = flatten(doc, WOOD[name])
        r = min(e.dxf.radius for e in blk if e.dxftype() == "CIRCLE")
        return lines, fills + [lib.circle_pts(r, 20)]
    for e in blk:
        t = e.dxftype()
        if t == "LINE":
            lines.append([(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)])
        elif t == "CIRCLE":
            c, r = e.dxf.center, e.dxf.radius
            ring = lib.circle_pts(r, 48, c.x, c.y)
            lines.append(ring + [ring[0]])
        elif t == "ARC":
            c, r = e.dxf.center, e.dxf.radius
            a1 = e.dxf.end_angle if e.dxf.end_angle > e.dxf.start_angle else e.dxf.end_angle + 360
            lines.append(lib.arc_pts((c.x, c.y), r, e.dxf.start_angle, a1, 24))
        elif t == "LWPOLYLINE":
            pts = [(p[0], p[1]) for p in e.get_points()]
            lines.append(pts + [pts[0]] if e.closed else pts)
        elif t == "HATCH":
            for path in e.paths:
                fills.append([(v[0], v[1]) for v in path.vertices])
        elif t == "SOLID":
            v = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx3, e.dxf.vtx2]
            fills.append([(p.x, p.y) for p in v])
    return lines, fills


def extent(lines, fills):
    pts = [p for ln in lines for p in ln] + [p for f in fills for p in f]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


def draw(ax, lines, fills, ox, oy, scale, width_mm):
    for f in fills:
        ax.add_patch(Polygon([(ox + x * scale, oy + y * scale) for x, y in f], closed=True, facecolor="black",
                             edgecolor="none"))
    for ln in lines:
        ax.plot([ox + x * scale for x, _ in ln], [oy + y * scale for _, y in ln], color="black",
                linewidth=width_mm * PT_PER_MM, solid_capstyle="round")


def sign_names(doc):
    names = [n for n in lib.point_signs() if n not in NOT_SIGNS] + KEPT
    # the power-line block keeps its short library name
    return [n for n in names if doc.blocks.get(n) is not None]


def grouped(names):
    out = []
    for title, test in GROUPS:
        members = sorted({n for n in names if test(n)}, key=lambda n: [int(x) for x in re.findall(r"\d+", n)[:2]])
        names = [n for n in names if n not in members]
        out.append((title, members))
    assert not names, names
    return out


def page_rows(groups):
    rows = []
    for title, members in groups:
        rows.append(("title", title))
        rows += [("sign", n) for n in members]
    return [rows[i:i + ROWS_PER_PAGE] for i in range(0, len(rows), ROWS_PER_PAGE)]


def new_page():
    fig = plt.figure(figsize=(PAGE_W / 25.4, PAGE_H / 25.4))
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_xlim(0, PAGE_W)
    ax.set_ylim(0, PAGE_H)
    ax.set_aspect("equal")
    ax.axis("off")
    return fig, ax


def draw_row(ax, doc, kind, text, y):
    if kind == "title":
        ax.text(12, y, text, fontsize=10, fontweight="bold", va="center", family="DejaVu Sans")
        return
    lines, fills = flatten(doc, text)
    x0, y0, x1, y1 = extent(lines, fills)
    # at 1:500 one block unit is 0.5 m of ground and one millimetre of the sheet
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    draw(ax, lines, fills, 22 - cx, y - cy, 1.0, 0.1)
    big = min(3.0, (ROW_H - 1.5) / max(y1 - y0, 1e-9), 24 / max(x1 - x0, 1e-9))
    ox, oy = 48 - cx * big, y - cy * big
    draw(ax, lines, fills, ox, oy, big, 0.2)
    ax.plot([ox - 0.8, ox + 0.8], [oy, oy], color="red", linewidth=0.15 * PT_PER_MM)
    ax.plot([ox, ox], [oy - 0.8, oy + 0.8], color="red", linewidth=0.15 * PT_PER_MM)
    ax.text(66, y + 1.2, label(text), fontsize=7, va="center", family="DejaVu Sans")
    ax.text(66, y - 1.8, f"{text}   {x1 - x0:.1f} × {y1 - y0:.1f} мм", fontsize=4.5, va="center", color="0.4",
            family="DejaVu Sans")


def main(out):
    doc = ezdxf.readfile(LIBRARY)
    names = sign_names(doc)
    pages = page_rows(grouped(names))
    with PdfPages(out) as pdf:
        for i, rows in enumerate(pages):
            fig, ax = new_page()
            ax.text(12, PAGE_H - 12, "Точечные условные знаки Teskar — масштаб 1:500", fontsize=12,
                    family="DejaVu Sans")
            ax.text(12, PAGE_H - 17, "натуральный размер · увеличение ×3 (красный крест — точка вставки) · "
                    f"название · лист {i + 1} из {len(pages)}", fontsize=6.5, color="0.3", family="DejaVu Sans")
            for j, (kind, text) in enumerate(rows):
                draw_row(ax, doc, kind, text, PAGE_H - 26 - j * ROW_H)
            pdf.savefig(fig)
            plt.close(fig)
    print(f"{out}: {len(names)} signs on {len(pages)} pages")


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT.parent / "docs" / "sign_legend.pdf")
