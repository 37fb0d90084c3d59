#!/usr/bin/env python3
"""Writes the toolbar and menu icons of resources/icons and resources/icons_dark.

Every icon is a 24 x 24 line drawing; "K" stands for the ink of the theme (dark grey on
the light theme, near white on the dark one), the other colours are accents kept in both.
Icons already drawn by hand in resources/icons are kept; their dark twins are derived by
swapping the ink colour. Run from the source tree: python3 tools/make_toolbar_icons.py
"""
import os
import re
import sys

LIGHT_INK = "#2d2d2d"
DARK_INK = "#e6e6e6"
BLUE, RED, GREEN, ORANGE, BROWN = "#1565c0", "#c62828", "#2e7d32", "#ef6c00", "#6d4c41"


def L(x1, y1, x2, y2, c="K", w=1.8):
    return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{c}" stroke-width="{w}"/>'


def P(d, c="K", w=1.8, fill="none"):
    return f'<path d="{d}" stroke="{c}" stroke-width="{w}" fill="{fill}"/>'


def C(cx, cy, r, c="K", w=1.8, fill="none"):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" stroke="{c}" stroke-width="{w}" fill="{fill}"/>'


def R(x, y, w_, h, c="K", w=1.8, fill="none"):
    return f'<rect x="{x}" y="{y}" width="{w_}" height="{h}" stroke="{c}" stroke-width="{w}" fill="{fill}"/>'


def T(x, y, s, size=9, c="K"):
    return (f'<text x="{x}" y="{y}" font-family="DejaVu Sans, sans-serif" font-size="{size}" '
            f'font-weight="bold" fill="{c}" stroke="none">{s}</text>')


def dot(x, y, c="K", r=1.8):
    return C(x, y, r, c, 0, c)


PAGE = "M6 3h8l4 4v14H6z M14 3v4h4"
ICONS = {
    # files
    "new_file": [P(PAGE), L(12, 11, 12, 17, GREEN), L(9, 14, 15, 14, GREEN)],
    "open_file": [P("M3 7h6l2 2h9v10H3z"), P("M3 19l3-7h16l-3 7", BLUE)],
    "merge_project": [P("M4 4h7v7H4z"), P("M13 13h7v7h-7z"), P("M11 7h4v6M9 11v4h4", BLUE)],
    "save_file": [P("M4 4h13l3 3v13H4z"), R(8, 4, 7, 5), R(7, 13, 10, 7, BLUE)],
    "close_file": [P(PAGE), L(9, 11, 15, 17, RED), L(15, 11, 9, 17, RED)],
    "pdf_file": [P(PAGE), T(6.5, 17, "PDF", 6.5, RED)],
    "features_project": [P(PAGE), L(9, 11, 15, 11), L(9, 14, 15, 14), L(9, 17, 13, 17)],
    "exit_programm": [P("M13 4H5v16h8"), L(10, 12, 21, 12, RED), P("M17 8l4 4-4 4", RED)],
    "description": [P("M5 3h14v18H5z"), L(8, 8, 16, 8), L(8, 12, 16, 12), L(8, 16, 13, 16)],
    "info": [C(12, 12, 9, BLUE), L(12, 11, 12, 17, BLUE, 2.2), dot(12, 7.5, BLUE, 1.4)],
    "google_earth": [C(12, 12, 9, "#1e88e5", 0, "#1e88e5"), P("M6 8c3 1 4 4 7 3s4 2 4 5", "#43a047", 2.5),
                     P("M8 17c1-2 3-2 4-1", "#43a047", 2.2), C(12, 12, 9, "#0d47a1", 1.2)],
    "geojson": [P("M8 4c-2 0-2 2-2 4s-2 4-2 4 2 0 2 4 0 4 2 4"), P("M16 4c2 0 2 2 2 4s2 4 2 4-2 0-2 4 0 4-2 4"),
                dot(12, 9, GREEN), dot(10, 15, GREEN), L(12, 9, 10, 15, GREEN, 1.2)],
    # points
    "import_txt": [P(PAGE), T(7, 17, "TXT", 6, BLUE)],
    "import_dxf": [P(PAGE), T(7, 17, "DXF", 6, BLUE)],
    "new_point": [L(10, 5, 10, 15), L(5, 10, 15, 10), dot(10, 10), L(18, 14, 18, 22, GREEN), L(14, 18, 22, 18, GREEN)],
    "edit_point_height": [dot(7, 17), L(7, 17, 7, 6), P("M4 9l3-3 3 3"), T(11, 14, "H", 9, BLUE), L(11, 19, 20, 19)],
    "RemovePoint": [L(10, 5, 10, 15), L(5, 10, 15, 10), dot(10, 10), L(15, 15, 21, 21, RED, 2), L(21, 15, 15, 21, RED, 2)],
    # surface / drawing
    "line": [L(4, 20, 20, 4), dot(4, 20), dot(20, 4)],
    "poliline": [P("M3 19l5-10 6 6 7-11"), dot(3, 19), dot(8, 9), dot(14, 15), dot(21, 4)],
    "circle": [C(12, 12, 8), dot(12, 12), L(12, 12, 20, 12, BLUE, 1.2)],
    "arc": [P("M4 18A9 9 0 0 1 20 18"), dot(4, 18), dot(12, 7.5), dot(20, 18)],
    "rectangle": [R(4, 6, 16, 12)],
    "stairs": [P("M3 20h4v-4h4v-4h4V8h4V4h2"), L(3, 20, 21, 20, "K", 1)],
    "poligon": [P("M12 3l8 6-3 10H7L4 9z")],
    "fonts": [P("M5 20L11 4h2l6 16M8 14h8")],
    # annotation
    "grid": [L(8, 4, 8, 12), L(4, 8, 12, 8), L(16, 12, 16, 20), L(12, 16, 20, 16), L(16, 4, 16, 8, "K", 1), L(14, 6, 18, 6, "K", 1)],
    "coord": [dot(5, 19), L(5, 19, 11, 11), L(11, 11, 21, 11), T(11, 9, "XY", 7, BLUE)],
    "piket": [L(3, 16, 21, 16), L(6, 12, 6, 20), L(12, 12, 12, 20), L(18, 12, 18, 20), T(4, 9, "ПК", 7, BLUE)],
    "floor": [P("M4 20V10l8-6 8 6v10z"), L(7, 15, 17, 15, BLUE), P("M10 15l2-3 2 3", BLUE, 1.4)],
    "hight": [P("M3 20h6l6-12h6"), L(18, 4, 18, 20, BLUE, 1.2), P("M16 6l2-2 2 2M16 18l2 2 2-2", BLUE, 1.2)],
    "water": [P("M3 14c2-2 4-2 6 0s4 2 6 0 4-2 6 0", BLUE), P("M3 19c2-2 4-2 6 0s4 2 6 0 4-2 6 0", BLUE), dot(12, 7), L(12, 7, 12, 11)],
    "section": [P("M3 18l5-8 4 4 4-7 5 6"), L(3, 21, 21, 21, "K", 1), L(3, 21, 3, 4, "K", 1)],
    "dimension/dimensions_line": [L(4, 6, 4, 20, "K", 1.2), L(20, 6, 20, 20, "K", 1.2), L(4, 13, 20, 13),
                                  P("M7 10l-3 3 3 3M17 10l3 3-3 3"), T(8, 10, "12", 7, BLUE)],
    "dimension/dimensions_angular": [L(4, 20, 21, 20), L(4, 20, 16, 6), P("M14 20a10 10 0 0 0-3-7", BLUE), T(13, 16, "°", 9, BLUE)],
    # symbols
    "forest": [C(8, 9, 4, GREEN), L(8, 13, 8, 19), C(16, 11, 4, GREEN), L(16, 15, 16, 20)],
    "grass": [P("M5 19l-1-6M7 19l0-7M9 19l1-6", GREEN), P("M15 19l-1-6M17 19l0-7M19 19l1-6", GREEN)],
    "bushes": [C(8, 13, 3.2, GREEN), C(12, 10, 3.2, GREEN), C(16, 13, 3.2, GREEN), L(12, 16, 12, 20)],
    "cliff": [L(3, 8, 21, 8, BROWN), P("M5 8v4M8 8v6M11 8v4M14 8v6M17 8v4M20 8v6", BROWN, 1.4)],
    "slope": [L(3, 6, 21, 6, BROWN), L(3, 18, 21, 18, BROWN, 1), P("M6 6v8M10 6v5M14 6v8M18 6v5", BROWN, 1.4)],
    # editing
    "edit/move": [L(12, 3, 12, 21), L(3, 12, 21, 12), P("M9 6l3-3 3 3M9 18l3 3 3-3M6 9l-3 3 3 3M18 9l3 3-3 3")],
    "edit/copy": [R(4, 4, 11, 11), R(9, 9, 11, 11, BLUE)],
    "edit/rotate": [P("M19 12a7 7 0 1 1-2.1-5"), P("M17 3v4h-4", BLUE)],
    "edit/scale": [R(3, 13, 8, 8), R(3, 3, 18, 18, "K", 1.2), P("M11 13l8-8M14 5h5v5", BLUE)],
    "edit/mirror": [L(12, 3, 12, 21, BLUE, 1.2), P("M9 6L3 18h6z"), P("M15 6l6 12h-6z")],
    "edit/offset": [P("M4 18c4-10 12-10 16 0"), P("M7 18c3-6 7-6 10 0", BLUE)],
    "edit/trim": [L(12, 3, 12, 21, BLUE), L(3, 12, 12, 12), L(12, 12, 21, 12, RED, 1.2), P("M15 9l4 6M19 9l-4 6", RED, 1.2)],
    "edit/extend": [L(19, 3, 19, 21, BLUE), L(3, 12, 12, 12), L(12, 12, 19, 12, GREEN), P("M15 9l3 3-3 3", GREEN)],
    "edit/split": [L(3, 12, 10, 12), L(14, 12, 21, 12), L(12, 6, 12, 18, RED, 1.2), dot(10, 12), dot(14, 12)],
    "edit/connect": [L(3, 16, 10, 12), L(14, 12, 21, 8), L(10, 12, 14, 12, GREEN), dot(10, 12, GREEN), dot(14, 12, GREEN)],
    "edit/spline": [P("M3 18C7 4 12 20 21 6"), P("M3 18l6-9 6 6 6-9", "K", 1)],
    "edit/text_edit": [P("M4 18L8 6h1l4 12M5.5 14h6"), P("M14 20l1-3 5-5 2 2-5 5z", BLUE)],
    "edit_object": [P("M4 20l2-6 10-10 4 4-10 10z"), L(14, 6, 18, 10)],
    # format
    "format/point_format": [dot(8, 8, "K", 2.5), dot(16, 8, BLUE, 2.5), dot(8, 16, GREEN, 2.5), dot(16, 16, RED, 2.5)],
    "format/line_format": [L(3, 6, 21, 6), P("M3 12h4M10 12h4M17 12h4"), P("M3 18h1M7 18h1M11 18h1M15 18h1M19 18h1")],
    "format/text_format": [P("M5 6h14M12 6v14"), L(9, 20, 15, 20, BLUE)],
    "format/dimensions_format": [L(3, 12, 21, 12), P("M6 9l-3 3 3 3M18 9l3 3-3 3"), L(3, 5, 3, 19, "K", 1), L(21, 5, 21, 19, "K", 1)],
    "format_type": [R(4, 4, 7, 7), C(16.5, 7.5, 3.5), P("M4 20l3.5-6 3.5 6z"), L(13, 17, 20, 17)],
    # utility
    "undo": [P("M9 5L4 10l5 5"), P("M4 10h10a6 6 0 0 1 0 12h-3")],
    "redo": [P("M15 5l5 5-5 5"), P("M20 10H10a6 6 0 0 0 0 12h3")],
    "language": [C(12, 12, 9), P("M3 12h18M12 3c-4 5-4 13 0 18M12 3c4 5 4 13 0 18")],
    "theme": [C(12, 12, 5, "#f9a825", 1.8, "#fdd835"),
              P("M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2", "#f9a825")],
    "theme_dark": [P("M20 14A8 8 0 1 1 10 4a7 7 0 0 0 10 10z", "#37474f", 1.8, "#546e7a")],
}
# The theme button shows the other theme: the moon on the light theme, the sun on the dark.
FILES = {"icons": [k for k in ICONS if k != "theme"], "icons_dark": [k for k in ICONS if k != "theme_dark"]}


def svg(elements, ink):
    body = "\n".join(e.replace('"K"', f'"{ink}"') for e in elements)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
            'stroke-linecap="round" stroke-linejoin="round">\n' + body + "\n</svg>\n")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    light_dir, dark_dir = os.path.join(root, "icons"), os.path.join(root, "icons_dark")
    for folder, ink in (("icons", LIGHT_INK), ("icons_dark", DARK_INK)):
        for key in FILES[folder]:
            path = os.path.join(root, folder, key + ".svg")
            if folder == "icons" and os.path.exists(path):
                continue  # drawn by hand
            write(path, svg(ICONS[key], ink))
    # Dark twins of the hand-drawn light icons: the same drawing in the light ink.
    for dirpath, _dirs, files in os.walk(light_dir):
        for name in files:
            if not name.endswith(".svg") or name == "logo.svg":
                continue
            key = os.path.relpath(os.path.join(dirpath, name), light_dir)[:-4]
            target = os.path.join(dark_dir, key + ".svg")
            if os.path.exists(target) or key in ("theme_dark", "google_earth"):
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                text = f.read()
            text = re.sub("#2d2d2d", DARK_INK, text, flags=re.I)
            text = re.sub("#455a64", "#cfd8dc", text, flags=re.I)
            write(target, text)
    # The delete-area-symbol button of the symbols block: an eraser over a hatched area.
    eraser = [P("M3 20h18", "K", 1.2), P("M4 16l4-4M4 12l4-4M8 16l4-4", GREEN, 1.2),
              P("M11 19l-3-3 8-8 4 4-6 7z", RED), L(12, 12, 16, 16, RED, 1.2)]
    signs = os.path.join(root, "условные_знаки", "icon")
    write(os.path.join(signs, "clear_sign.svg"), svg(eraser, LIGHT_INK))
    write(os.path.join(signs, "clear_sign_dark.svg"), svg(eraser, DARK_INK))
    return 0


if __name__ == "__main__":
    sys.exit(main())
