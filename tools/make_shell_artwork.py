#!/usr/bin/python3
"""Draws the standalone shell's artwork: its splash banner
(resources/resources/assets/banner.png) and the 58 menu and toolbar icons
(resources/icons/<name>.png, 32 x 32). Run with Debian's /usr/bin/python3 (python3-pil)."""
import math
import os

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources')
S = 32

# Category colours: files, points, surface, symbols, map, view, help, edit.
COL = {
    'file': (52, 101, 164), 'pts': (196, 112, 24), 'surf': (110, 80, 160), 'sym': (46, 125, 50),
    'map': (0, 121, 140), 'view': (96, 96, 96), 'help': (30, 80, 140), 'edit': (150, 60, 60),
}
INK = (255, 255, 255)


def font(size, bold=True):
    for folder in ('/usr/share/fonts/truetype/liberation', '/usr/share/fonts/truetype/dejavu'):
        for n in (('LiberationSans-Bold.ttf' if bold else 'LiberationSans-Regular.ttf'), 'DejaVuSans-Bold.ttf'):
            p = os.path.join(folder, n)
            if os.path.exists(p):
                return ImageFont.truetype(p, size)
    return ImageFont.load_default()


def base(cat):
    img = Image.new('RGBA', (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((1, 1, S - 2, S - 2), radius=6, fill=COL[cat] + (255,))
    return img, d


def label(d, text, y=20, size=9):
    f = font(size)
    w = d.textlength(text, font=f)
    d.text(((S - w) / 2, y), text, font=f, fill=INK)


# Small pictograms, drawn in white on the category square.
def page(d):
    d.polygon([(9, 5), (19, 5), (24, 10), (24, 27), (9, 27)], outline=INK, width=2)


def folder(d):
    d.polygon([(5, 10), (12, 10), (14, 13), (27, 13), (27, 25), (5, 25)], outline=INK, width=2)


def disk(d):
    d.rectangle((7, 6, 25, 26), outline=INK, width=2)
    d.rectangle((11, 6, 21, 12), fill=INK)


def arrow_out(d):
    d.line((16, 22, 16, 6), fill=INK, width=2)
    d.polygon([(11, 11), (16, 5), (21, 11)], fill=INK)


def arrow_in(d):
    d.line((16, 5, 16, 19), fill=INK, width=2)
    d.polygon([(11, 14), (16, 20), (21, 14)], fill=INK)


def dot(d, x=16, y=14, r=3):
    d.ellipse((x - r, y - r, x + r, y + r), fill=INK)


def cross(d):
    d.line((9, 9, 23, 23), fill=INK, width=3)
    d.line((23, 9, 9, 23), fill=INK, width=3)


def plus(d, x=23, y=9):
    d.line((x - 4, y, x + 4, y), fill=INK, width=2)
    d.line((x, y - 4, x, y + 4), fill=INK, width=2)


def minus(d, x=23, y=9):
    d.line((x - 4, y, x + 4, y), fill=INK, width=2)


def triangles(d):
    d.polygon([(5, 24), (14, 8), (20, 22)], outline=INK)
    d.polygon([(14, 8), (27, 12), (20, 22)], outline=INK)
    d.line((20, 22, 27, 26), fill=INK)
    d.line((27, 12, 27, 26), fill=INK)


def waves(d, y0=10, n=3):
    for k in range(n):
        y = y0 + 6 * k
        d.line([(5 + i, y + 2 * math.sin(i / 3.0)) for i in range(0, 23)], fill=INK, width=2)


def ring(d, r=9):
    d.ellipse((16 - r, 16 - r, 16 + r, 16 + r), outline=INK, width=2)


def lens(d, sign):
    d.ellipse((6, 6, 20, 20), outline=INK, width=2)
    d.line((19, 19, 26, 26), fill=INK, width=3)
    d.line((9, 13, 17, 13), fill=INK, width=2)
    if sign > 0:
        d.line((13, 9, 13, 17), fill=INK, width=2)


def tree(d):
    d.ellipse((9, 5, 23, 19), outline=INK, width=2)
    d.line((16, 19, 16, 27), fill=INK, width=2)


def tufts(d):
    for x in (8, 16, 24):
        d.line((x, 24, x - 3, 15), fill=INK, width=2)
        d.line((x, 24, x + 3, 15), fill=INK, width=2)


def teeth(d):
    d.line((5, 12, 27, 12), fill=INK, width=2)
    for x in range(7, 27, 4):
        d.line((x, 12, x, 19), fill=INK, width=1)


def pictures():
    """name -> (category, drawer)"""
    p = {}
    p['new'] = ('file', lambda d: (page(d), plus(d, 22, 22)))
    p['open'] = ('file', folder)
    p['save'] = ('file', disk)
    p['save_dxf'] = ('file', lambda d: (disk(d), label(d, 'DXF', 16, 8)))
    p['save_as'] = ('file', lambda d: (disk(d), label(d, '...', 16, 10)))
    for k in ('stl', 'obj', 'vtk', 'x3d'):
        p['export_' + k] = ('file', lambda d, k=k: (arrow_out(d), label(d, k.upper(), 19, 9)))
    p['export_geojson'] = ('file', lambda d: (arrow_out(d), label(d, 'GEO', 19, 9)))
    p['properties'] = ('file', lambda d: [d.line((9, y, 23, y), fill=INK, width=2) for y in (10, 16, 22)])
    p['settings'] = ('file', lambda d: (ring(d, 8), dot(d, 16, 16, 3)))
    p['exit'] = ('edit', lambda d: (d.rectangle((7, 6, 18, 26), outline=INK, width=2), d.line((14, 16, 27, 16), fill=INK, width=2)))
    p['import_txt'] = ('pts', lambda d: (arrow_in(d), label(d, 'TXT', 20, 9)))
    p['import_dxf'] = ('pts', lambda d: (arrow_in(d), label(d, 'DXF', 20, 9)))
    p['add_point'] = ('pts', lambda d: (dot(d, 13, 18, 4), plus(d)))
    p['delete_point'] = ('pts', lambda d: (dot(d, 13, 18, 4), minus(d)))
    p['edit_height'] = ('pts', lambda d: (dot(d, 11, 22, 3), d.line((20, 25, 20, 7), fill=INK, width=2),
                                          d.polygon([(16, 11), (20, 5), (24, 11)], fill=INK)))
    p['delete_in_contour'] = ('pts', lambda d: (d.rectangle((6, 6, 26, 26), outline=INK, width=1), cross(d)))
    p['add_structure'] = ('surf', lambda d: (d.line((5, 24, 14, 12, 22, 18), fill=INK, width=3), plus(d, 23, 8)))
    p['delete_structure'] = ('surf', lambda d: (d.line((5, 24, 14, 12, 22, 18), fill=INK, width=3), minus(d, 23, 8)))
    p['add_contour'] = ('surf', lambda d: (d.polygon([(6, 20), (10, 8), (22, 10), (26, 22), (14, 26)], outline=INK), plus(d, 24, 7)))
    p['auto_contour'] = ('surf', lambda d: (d.polygon([(6, 20), (10, 8), (22, 10), (26, 22), (14, 26)], outline=INK), label(d, 'A', 10, 11)))
    p['delete_contour'] = ('surf', lambda d: (d.polygon([(6, 20), (10, 8), (22, 10), (26, 22), (14, 26)], outline=INK), minus(d, 24, 7)))
    p['build_tin'] = ('surf', triangles)
    p['delete_tin'] = ('surf', lambda d: (triangles(d), cross(d)))
    p['edit_edge'] = ('surf', lambda d: (d.polygon([(6, 16), (16, 6), (26, 16), (16, 26)], outline=INK), d.line((16, 6, 16, 26), fill=INK, width=3)))
    p['forest'] = ('sym', tree)
    p['grass'] = ('sym', tufts)
    p['bushes'] = ('sym', lambda d: [d.ellipse((x - 5, 12, x + 5, 22), outline=INK, width=2) for x in (10, 22)])
    p['lawn'] = ('sym', lambda d: [dot(d, x, y, 1) for x in (8, 16, 24) for y in (9, 16, 23)])
    p['cliff'] = ('sym', teeth)
    p['rock'] = ('sym', lambda d: d.polygon([(5, 25), (12, 9), (18, 15), (22, 7), (27, 25)], outline=INK, width=2))
    p['slope'] = ('sym', lambda d: (d.line((5, 9, 27, 9), fill=INK, width=2), [d.line((x, 9, x, 24 if i % 2 == 0 else 16), fill=INK) for i, x in enumerate(range(7, 27, 3))]))
    p['slope_reinforced'] = ('sym', lambda d: (d.line((5, 9, 27, 9), fill=INK, width=2), d.line((5, 24, 27, 24), fill=INK, width=2), [d.line((x, 9, x, 24), fill=INK) for x in range(7, 27, 4)]))
    p['stones'] = ('sym', lambda d: [d.ellipse((x - 3, y - 2, x + 3, y + 2), outline=INK) for x, y in ((9, 10), (20, 12), (13, 20), (24, 23))])
    p['zoom_in'] = ('map', lambda d: lens(d, 1))
    p['zoom_out'] = ('map', lambda d: lens(d, -1))
    p['pan'] = ('map', lambda d: (d.line((16, 5, 16, 27), fill=INK, width=2), d.line((5, 16, 27, 16), fill=INK, width=2),
                                  [d.polygon(t, fill=INK) for t in ([(12, 9), (16, 4), (20, 9)], [(12, 23), (16, 28), (20, 23)], [(9, 12), (4, 16), (9, 20)], [(23, 12), (28, 16), (23, 20)])]))
    p['show_all'] = ('map', lambda d: [d.line(seg, fill=INK, width=2) for seg in ((5, 11, 5, 5, 11, 5), (21, 5, 27, 5, 27, 11), (27, 21, 27, 27, 21, 27), (11, 27, 5, 27, 5, 21))])
    p['refresh'] = ('map', lambda d: (d.arc((7, 7, 25, 25), 30, 330, fill=INK, width=2), d.polygon([(22, 4), (27, 10), (20, 12)], fill=INK)))
    p['clear'] = ('map', lambda d: (d.line((8, 24, 22, 8), fill=INK, width=3), d.polygon([(5, 22), (12, 28), (14, 20)], fill=INK)))
    p['points'] = ('view', lambda d: [dot(d, x, y, 2) for x, y in ((9, 10), (22, 9), (15, 17), (8, 24), (24, 23))])
    p['point_name'] = ('view', lambda d: (dot(d, 9, 20, 3), label(d, 'Ab', 6, 11)))
    p['point_height'] = ('view', lambda d: (dot(d, 9, 20, 3), label(d, '1.5', 6, 10)))
    p['point_desc'] = ('view', lambda d: (dot(d, 9, 20, 3), [d.line((14, y, 26, y), fill=INK) for y in (8, 12, 16)]))
    p['structure_lines'] = ('view', lambda d: d.line((5, 24, 12, 10, 20, 20, 27, 8), fill=INK, width=2))
    p['surface_contours'] = ('view', lambda d: d.polygon([(6, 20), (10, 8), (22, 10), (26, 22), (14, 26)], outline=INK, width=2))
    p['tin_surface'] = ('view', triangles)
    p['contours'] = ('view', waves)
    p['symbols'] = ('view', lambda d: (tree(d),))
    p['info'] = ('help', lambda d: (dot(d, 16, 8, 2), d.line((16, 13, 16, 25), fill=INK, width=3)))
    p['help'] = ('help', lambda d: label(d, '?', 4, 22))
    p['feedback'] = ('help', lambda d: (d.rectangle((6, 9, 26, 23), outline=INK, width=2), d.line((6, 9, 16, 17, 26, 9), fill=INK, width=2)))
    p['undo'] = ('edit', lambda d: (d.arc((8, 9, 26, 25), 180, 90, fill=INK, width=2), d.polygon([(4, 17), (12, 17), (8, 11)], fill=INK)))
    p['redo'] = ('edit', lambda d: (d.arc((6, 9, 24, 25), 90, 0, fill=INK, width=2), d.polygon([(20, 17), (28, 17), (24, 11)], fill=INK)))
    p['language'] = ('edit', lambda d: label(d, 'RU', 4, 11) or label(d, 'EN', 17, 11))
    p['theme'] = ('edit', lambda d: (ring(d, 9), d.pieslice((7, 7, 25, 25), 90, 270, fill=INK)))
    return p


def banner(path):
    w, h = 1200, 400
    img = Image.new('RGB', (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / h
        d.line((0, y, w, y), fill=(int(34 + 20 * t), int(40 + 24 * t), int(48 + 30 * t)))
    # contour lines of a hill on the right
    for k in range(1, 9):
        rx, ry = 60 * k, 34 * k
        d.ellipse((880 - rx, 200 - ry, 880 + rx, 200 + ry), outline=(72, 204, 0) if k % 4 == 0 else (90, 140, 110),
                  width=3 if k % 4 == 0 else 1)
    d.text((80, 120), 'Teskar', font=font(110), fill=(255, 255, 255))
    d.text((86, 250), 'Gradivo', font=font(44, False), fill=(231, 228, 227))
    img.save(path)


def main():
    icons = os.path.join(ROOT, 'icons')
    os.makedirs(icons, exist_ok=True)
    pics = pictures()
    assert len(pics) == 58, len(pics)
    for name, (cat, draw) in pics.items():
        img, d = base(cat)
        draw(d)
        img.save(os.path.join(icons, name + '.png'))
    assets = os.path.join(ROOT, 'resources', 'assets')
    os.makedirs(assets, exist_ok=True)
    banner(os.path.join(assets, 'banner.png'))


if __name__ == '__main__':
    main()
