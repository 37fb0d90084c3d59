"""Writes resources/условные_знаки/lines_sign.dxf, the tiles file of the line signs: one
block per tile, laid along a sign's segments with its x axis along the segment (block
units are paper millimetres). Run with Debian's /usr/bin/python3 (ezdxf)."""
import os
import sys

import ezdxf


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "resources", "условные_знаки", "lines_sign.dxf")
    doc = ezdxf.new("R2010")
    doc.linetypes.add("ШТРИХ_8_2", pattern=[10.0, 8.0, -2.0], description="Штрих 8 мм, пробел 2 мм")
    # Communication lines: a green line dashed 8/2 over one 20 mm tile.
    blk = doc.blocks.new(name="линии связи")
    blk.add_line((0, 0), (20, 0), dxfattribs={"linetype": "ШТРИХ_8_2", "color": 3})
    doc.saveas(out)


if __name__ == "__main__":
    main()
