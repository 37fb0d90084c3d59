#!/usr/bin/python3
"""Writes small block libraries for the block library tests.

usage: make_block_fixture.py PRIMARY.dxf FALLBACK.dxf
"""
import sys

import ezdxf


def main(primary, fallback):
    doc = ezdxf.new("R2010", setup=False)
    b = doc.blocks.new("ABC")
    b.add_line((0, 0), (1, 0))
    b = doc.blocks.new("ABCD")
    b.add_line((0, 0), (2, 0))
    b = doc.blocks.new("HATCHED_QUAD")
    b.add_lwpolyline([(-1, -1), (1, -1), (1, 1), (-1, 1)], close=True)
    h = b.add_hatch()
    h.paths.add_polyline_path([(-1, -1), (1, -1), (1, 1), (-1, 1)], is_closed=True)
    b.add_wipeout([(10, 10), (14, 10), (14, 14), (10, 14)])
    b = doc.blocks.new("PLAIN_QUAD")
    b.add_lwpolyline([(-1, -1), (1, -1), (1, 1), (-1, 1)], close=True)
    b.add_wipeout([(10, 10), (14, 10), (14, 14)])
    b = doc.blocks.new("TEXT_ONLY")
    b.add_text("A")
    b = doc.blocks.new("SOLID4")
    b.add_solid([(0, 0), (2, 0), (0, 2), (2, 2)])
    b = doc.blocks.new("41_1а_Вентиляторы_метро_наземные_квадрат")
    b.add_wipeout([(3, 3), (9, 3), (9, 5), (3, 5)])
    b = doc.blocks.new("CIRCLES")
    b.add_circle((0, 0), 1.0)
    b.add_circle((0, 0), 0.95)
    b.add_circle((0, 0), 0.5)
    # one level of references is drawn, a reference inside it is not
    b = doc.blocks.new("INNER")
    b.add_line((0, 0), (0, 1))
    b = doc.blocks.new("MID")
    b.add_blockref("INNER", (5, 5))
    b.add_circle((0, 0), 0.3)
    b = doc.blocks.new("OUTER")
    b.add_blockref("MID", (1, 0))
    # padded boxes (5 % of the longer side on each side) of exactly 0.72 and 1.38 to 1,
    # and just beyond either bound
    for name, w, h in (("BOX_072", 6.92, 10.0), ("BOX_138", 13.8, 9.62),
                       ("BOX_07199", 6.919, 10.0), ("BOX_13801", 13.8, 9.6192)):
        b = doc.blocks.new(name)
        b.add_line((-w / 2, -h / 2), (w / 2, h / 2))
    # a concrete support whose wooden analogue only the fallback has
    b = doc.blocks.new("108_а_Опоры_бетонные_круг")
    b.add_circle((0, 0), 0.2)
    doc.saveas(primary)

    doc = ezdxf.new("R2010", setup=False)
    b = doc.blocks.new("106_а_Опоры_деревянные_круг")
    b.add_circle((0, 0), 0.6)
    b = doc.blocks.new("108_а_Опоры_бетонные_круг")
    b.add_circle((0, 0), 0.25)
    b = doc.blocks.new("FALLBACK_ONLY")
    b.add_line((0, 0), (3, 0))
    doc.saveas(fallback)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
