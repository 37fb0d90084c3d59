"""Writes the DXF drawings of the profile line reader tests into the given folder."""
import os
import sys

import ezdxf


def save(doc, folder, name):
    doc.saveas(os.path.join(folder, name))


def main(folder):
    # A LINE 10 m long, then an LWPOLYLINE 25 m long and a CIRCLE that is never a line.
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_lwpolyline([(100, 200), (115, 200), (115, 210)])
    msp.add_circle((0, 0), 50)
    save(doc, folder, "line_and_lwpolyline.dxf")

    # Only an ARC: centre (10, 20), radius 5, from 350 to 80 degrees (across 0).
    doc = ezdxf.new("R2010")
    doc.modelspace().add_arc((10, 20), 5, 350, 80)
    save(doc, folder, "arc_only.dxf")

    # A closed LWPOLYLINE whose stored vertices do not repeat the first one, with bulges.
    doc = ezdxf.new("R2010")
    doc.modelspace().add_lwpolyline([(0, 0, 0, 0, 0.5), (30, 0), (30, 40)], format="xyseb", close=True)
    save(doc, folder, "closed_lwpolyline.dxf")

    # Two lines of equal length (the earlier wins) and a 2D POLYLINE with a repeated
    # vertex, shorter than both.
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_line((1, 1), (4, 5))
    msp.add_line((7, 7), (10, 11))
    msp.add_polyline2d([(0, 0), (1, 0), (1, 0), (1, 1)])
    save(doc, folder, "equal_lengths.dxf")

    # Only entities that are no lines.
    doc = ezdxf.new("R2010")
    doc.modelspace().add_text("ПК0", dxfattribs={"insert": (5, 5)})
    doc.modelspace().add_circle((0, 0), 3)
    save(doc, folder, "no_line.dxf")


if __name__ == "__main__":
    main(sys.argv[1])
