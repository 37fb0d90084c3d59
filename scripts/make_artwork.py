#!/usr/bin/python3
"""Writes the program's own artwork: resources/icons/logo.svg, resources/icons/refresh.svg
and resources/banner.png (the splash picture). Run with Debian's /usr/bin/python3
(python3-pil)."""
import math
import os

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources')

# Logo: a survey mark (triangle over a ring) on three contour lines.
LOGO = '''<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="1" y="1" width="46" height="46" rx="9" fill="#1f4e79"/>
  <path d="M5 36 C14 30 22 40 31 34 S43 30 43 30" fill="none" stroke="#8fd3ff" stroke-width="2"/>
  <path d="M5 41 C15 36 23 45 33 39 S43 36 43 36" fill="none" stroke="#8fd3ff" stroke-width="1.5" opacity="0.7"/>
  <path d="M5 30 C13 24 21 33 29 28 S43 23 43 23" fill="none" stroke="#8fd3ff" stroke-width="1.2" opacity="0.5"/>
  <polygon points="24,6 35,25 13,25" fill="none" stroke="#ffffff" stroke-width="2.6" stroke-linejoin="round"/>
  <circle cx="24" cy="19" r="2.6" fill="#ffcc33"/>
</svg>
'''

# Refresh: a circular arrow.
REFRESH = '''<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M19 12a7 7 0 1 1-2.05-4.95" fill="none" stroke="#2d2d2d" stroke-width="2.2" stroke-linecap="round"/>
  <polygon points="20.5,3.5 20.5,9.5 14.5,9.5" fill="#2d2d2d"/>
</svg>
'''


def font(size, bold=False):
    names = ['LiberationSans-Bold.ttf' if bold else 'LiberationSans-Regular.ttf']
    for folder in ('/usr/share/fonts/truetype/liberation', '/usr/share/fonts/truetype/dejavu'):
        for n in names + ['DejaVuSans.ttf']:
            p = os.path.join(folder, n)
            if os.path.exists(p):
                return ImageFont.truetype(p, size)
    return ImageFont.load_default()


def banner(path, w=1200, h=520):
    img = Image.new('RGB', (w, h))
    px = img.load()
    for y in range(h):
        t = y / (h - 1)
        for x in range(w):
            s = x / (w - 1)
            px[x, y] = (int(20 + 25 * s), int(52 + 40 * t), int(92 + 50 * (1 - t)))
    d = ImageDraw.Draw(img, 'RGBA')
    # contour lines of a gentle hill
    cx, cy = 0.70 * w, 0.58 * h
    for k in range(1, 13):
        r = 28 * k
        pts = []
        for i in range(181):
            a = 2 * math.pi * i / 180
            wob = 1 + 0.08 * math.sin(3 * a + k * 0.4) + 0.05 * math.cos(5 * a)
            pts.append((cx + 1.6 * r * wob * math.cos(a), cy + r * wob * math.sin(a)))
        d.line(pts, fill=(143, 211, 255, 150 if k % 5 else 230), width=3 if k % 5 == 0 else 1)
    # a patch of triangulated survey points
    pts = [(90 + 70 * i + (23 * j) % 40, 300 + 45 * j + (31 * i) % 25) for i in range(6) for j in range(4)]
    for i in range(5):
        for j in range(3):
            a = pts[i * 4 + j]
            b = pts[(i + 1) * 4 + j]
            c = pts[i * 4 + j + 1]
            e = pts[(i + 1) * 4 + j + 1]
            for p, q in ((a, b), (a, c), (b, c), (b, e), (c, e)):
                d.line([p, q], fill=(255, 255, 255, 70), width=1)
    for p in pts:
        d.ellipse([p[0] - 3, p[1] - 3, p[0] + 3, p[1] + 3], fill=(255, 204, 51, 255))
    d.text((80, 95), 'Teskar', font=font(110, bold=True), fill=(255, 255, 255))
    d.text((86, 225), 'Gradivo v.2.02', font=font(40), fill=(200, 230, 255))
    d.text((86, h - 60), 'топографические планы  ·  survey plans', font=font(24),
           fill=(220, 235, 250))
    img.save(path, optimize=True)


def main():
    os.makedirs(os.path.join(ROOT, 'icons'), exist_ok=True)
    with open(os.path.join(ROOT, 'icons', 'logo.svg'), 'w', encoding='utf-8') as f:
        f.write(LOGO)
    with open(os.path.join(ROOT, 'icons', 'refresh.svg'), 'w', encoding='utf-8') as f:
        f.write(REFRESH)
    banner(os.path.join(ROOT, 'banner.png'))


if __name__ == '__main__':
    main()
