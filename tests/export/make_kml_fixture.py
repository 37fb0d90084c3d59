"""Writes the DXF fixtures of the KML tests with ezdxf.

mixed: one entity of each kind the converter meets, on the layers whose rules differ.
many:  600 points on one layer (the progress steps).
markup: texts with the characters XML markup needs escaped, and a layer whose own
        placemarks come between those of its sub-folders."""
import sys

import ezdxf

E0, N0 = 500000.0, 6000000.0


def mixed(msp):
    msp.add_arc((E0, N0), 10, 350, 10, dxfattribs={"layer": "Arcs"})
    msp.add_arc((E0 + 50, N0), 10, 0, 90, dxfattribs={"layer": "Arcs"})
    msp.add_circle((E0 + 100, N0), 5, dxfattribs={"layer": "Circles"})
    # A triangle stored with its third corner doubled, and one whose corners coincide.
    msp.add_solid([(E0, N0 + 10), (E0 + 5, N0 + 10), (E0, N0 + 15), (E0, N0 + 15)], dxfattribs={"layer": "Solids"})
    msp.add_solid([(E0, N0), (E0, N0), (E0, N0), (E0, N0)], dxfattribs={"layer": "Solids"})
    hatch = msp.add_hatch(color=1, dxfattribs={"layer": "Hatches"})
    hatch.paths.add_polyline_path([(E0, N0), (E0 + 20, N0), (E0 + 20, N0 + 20), (E0, N0 + 20)], is_closed=True)
    hatch.paths.add_polyline_path([(E0 + 5, N0 + 5), (E0 + 10, N0 + 5), (E0 + 10, N0 + 10)], is_closed=True)
    msp.add_text("   ", dxfattribs={"layer": "Blank", "insert": (E0, N0)})
    msp.add_line((E0, N0), (E0 + 1, N0 + 1), dxfattribs={"layer": "Ground"})
    msp.add_line((E0 + 2, N0), (E0 + 3, N0 + 1), dxfattribs={"layer": "Ground"})
    msp.add_point((E0, N0), dxfattribs={"layer": "Marks"})
    msp.add_text(" Колодец ", dxfattribs={"layer": "Marks", "insert": (E0 + 1, N0 + 1)})
    msp.add_lwpolyline([(E0, N0), (E0 + 10, N0 + 10), (E0 + 20, N0)], dxfattribs={"layer": "Index_contours"})
    msp.add_wipeout([(E0, N0), (E0 + 3, N0 + 1)]).dxf.layer = "Index_contours"
    for layer in ("Grid", "Boundary", "Structural_line", "Elevation_points_txt"):
        msp.add_line((E0, N0), (E0 + 1, N0), dxfattribs={"layer": layer})
    msp.add_line((E0, N0), (E0 + 1, N0), dxfattribs={"layer": "Vegetation"})
    # PROJ answers infinity for a point this far out.
    msp.add_point((1e20, 1e20), dxfattribs={"layer": "Far"})
    msp.add_point((E0, N0), dxfattribs={"layer": "Far"})
    msp.add_lwpolyline([(E0, N0), (E0 + 1, N0), (E0 + 1, N0 + 1)], dxfattribs={"layer": "Vegetation"})


def many(msp):
    for i in range(600):
        msp.add_point((E0 + i, N0), dxfattribs={"layer": "Points"})


def markup(msp):
    msp.add_point((E0, N0), dxfattribs={"layer": "Marks"})
    msp.add_text('a<b & "c">d', dxfattribs={"layer": "Marks", "insert": (E0 + 1, N0)})
    msp.add_point((E0 + 2, N0), dxfattribs={"layer": "Marks"})
    msp.add_lwpolyline([(E0, N0), (E0 + 10, N0 + 10)], dxfattribs={"layer": "Index_contours"})
    msp.add_circle((E0 + 5, N0 + 5), 2, dxfattribs={"layer": "Index_contours"})
    msp.add_text("105", dxfattribs={"layer": "Index_contours", "insert": (E0 + 3, N0)})
    msp.add_lwpolyline([(E0, N0 + 20), (E0 + 10, N0 + 30)], dxfattribs={"layer": "Index_contours"})


doc = ezdxf.new("R2010")
{"mixed": mixed, "many": many, "markup": markup}[sys.argv[1]](doc.modelspace())
doc.saveas(sys.argv[2])
