#!/usr/bin/python3
"""Builds the DXF reader fixtures in tests/fixtures/dxf/ with ezdxf.

Run with Debian's interpreter: /usr/bin/python3 tests/make_dxf_fixtures.py
Every drawing is written together with <name>.expected.json: what ezdxf itself reads
back from the file (model-space entities in file order, layers, blocks), so that the
tests compare our reader against an independent one.
"""
import json
import math
import re
import os
import sys

import ezdxf
from ezdxf import path as ezpath

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures", "dxf")


def fixed_header(doc):
    # Stable files: no clock or random identifiers in the header.
    for var in ("$TDCREATE", "$TDUPDATE", "$TDUCREATE", "$TDUUPDATE"):
        if var in doc.header:
            doc.header[var] = 2460000.5
    for var in ("$FINGERPRINTGUID", "$VERSIONGUID"):
        if var in doc.header:
            doc.header[var] = "{00000000-0000-0000-0000-000000000000}"


def unescape(s):
    # ezdxf leaves the \\U+XXXX escapes of pre-R2007 files in the text.
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)


def vec(v):
    return [float(v[0]), float(v[1]), float(v[2]) if len(v) > 2 else 0.0]


def describe(e):
    """Geometry of one entity in the reader's conventions."""
    t = e.dxftype()
    d = {"type": t, "layer": e.dxf.layer, "color": e.dxf.get("color", 256),
         "handle": e.dxf.handle}
    if e.dxf.hasattr("true_color"):
        d["true_color"] = e.dxf.true_color
    if t == "LINE":
        d["vertices"] = [vec(e.dxf.start), vec(e.dxf.end)]
    elif t == "POINT":
        d["vertices"] = [vec(e.dxf.location)]
    elif t == "LWPOLYLINE":
        elev = e.dxf.get("elevation", 0.0)
        d["vertices"] = [[x, y, elev] for x, y in e.vertices()]
        d["closed"] = bool(e.closed)
        d["has_elevation"] = e.dxf.hasattr("elevation")
    elif t == "POLYLINE":
        if e.is_poly_face_mesh:
            d["vertices"] = [vec(v.dxf.location) for v in e.vertices if v.is_poly_face_mesh_vertex]
            d["faces"] = [[abs(v.dxf.get(n, 0)) - 1 for n in ("vtx0", "vtx1", "vtx2", "vtx3") if v.dxf.get(n, 0) != 0]
                          for v in e.vertices if v.is_face_record]
        else:
            d["vertices"] = [vec(v.dxf.location) for v in e.vertices]
        d["closed"] = bool(e.is_closed)
    elif t == "3DFACE" or t == "SOLID":
        d["vertices"] = [vec(e.dxf.get(f"vtx{i}")) for i in range(4) if e.dxf.hasattr(f"vtx{i}")]
    elif t == "MESH":
        d["vertices"] = [vec(v) for v in e.vertices]
        d["faces"] = [list(f) for f in e.faces]
    elif t in ("CIRCLE", "ARC"):
        d["point"] = vec(e.dxf.center)
        d["radius"] = e.dxf.radius
        if t == "ARC":
            d["start_angle"] = e.dxf.start_angle
            d["end_angle"] = e.dxf.end_angle
    elif t == "ELLIPSE":
        d["point"] = vec(e.dxf.center)
        d["major_axis"] = vec(e.dxf.major_axis)
        d["ratio"] = e.dxf.ratio
    elif t == "SPLINE":
        d["vertices"] = [vec(p) for p in e.control_points]
        d["fit_points"] = [vec(p) for p in e.fit_points]
        d["degree"] = e.dxf.degree
    elif t == "TEXT":
        d["point"] = vec(e.dxf.insert)
        d["text"] = unescape(e.dxf.text)
        d["height"] = e.dxf.height
        d["rotation"] = e.dxf.get("rotation", 0.0)
        d["style"] = e.dxf.get("style", "Standard")
    elif t == "MTEXT":
        d["point"] = vec(e.dxf.insert)
        d["text"] = unescape(e.plain_text())
    elif t == "INSERT":
        d["point"] = vec(e.dxf.insert)
        d["block_name"] = e.dxf.name
        d["rotation"] = e.dxf.get("rotation", 0.0)
    elif t == "HATCH":
        d["solid_fill"] = bool(e.dxf.solid_fill)
        paths = []
        for p in ezpath.from_hatch(e):
            pts = [list(v)[:2] for v in p.flattening(0.001)]
            paths.append(pts)
        d["paths"] = paths
    return d


def write(doc, name, fmt="asc"):
    os.makedirs(OUT, exist_ok=True)
    fixed_header(doc)
    path = os.path.join(OUT, name)
    doc.saveas(path, fmt=fmt)
    write_expectation(path)
    return path


def write_expectation(path):
    """<path>.expected.json: what ezdxf reads from the file."""
    back = ezdxf.readfile(path)
    expected = {
        "version": back.dxfversion,
        "entities": [describe(e) for e in back.modelspace()],
        "paper_space": [describe(e) for e in back.layout("Layout1")],
        "layers": [{"name": l.dxf.name, "color": l.dxf.color, "linetype": l.dxf.linetype}
                   for l in back.layers],
        "blocks": {b.name: [describe(e) for e in b] for b in back.blocks
                   if not b.name.startswith("*")},
    }
    with open(path + ".expected.json", "w", encoding="utf-8") as f:
        json.dump(expected, f, indent=1, ensure_ascii=False)


def survey_drawing(version):
    doc = ezdxf.new(version, setup=False)
    doc.layers.add("Points", color=1)
    doc.layers.add("Lines", color=3, linetype="DASHED")
    msp = doc.modelspace()
    msp.add_point((100.5, 200.25, 12.75), dxfattribs={"layer": "Points"})
    msp.add_point((101.0, 201.0, 0.0), dxfattribs={"layer": "Points"})
    msp.add_line((0, 0, 1.5), (10, 5, 2.5), dxfattribs={"layer": "Lines", "color": 5})
    msp.add_lwpolyline([(0, 0), (10, 0), (10, 10)], dxfattribs={"elevation": 42.5, "closed": True})
    msp.add_lwpolyline([(1, 1), (2, 2)])
    msp.add_polyline3d([(0, 0, 1), (1, 0, 2), (1, 1, 3)])
    msp.add_polyline2d([(5, 5), (6, 5), (6, 6)])
    pf = msp.add_polyface()
    pf.append_face([(0, 0, 5), (1, 0, 5), (1, 1, 6)])
    pf.append_face([(1, 0, 5), (2, 0, 4), (1, 1, 6)])
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    mesh = msp.add_mesh()
    with mesh.edit_data() as md:
        md.vertices = [(0, 0, 7), (1, 0, 7), (1, 1, 8), (0, 1, 8)]
        md.faces = [(0, 1, 2, 3)]
    msp.add_circle((50, 50, 3), 2.5)
    msp.add_arc((60, 60), 3, 10, 100)
    msp.add_ellipse((70, 70, 1), major_axis=(4, 0, 0), ratio=0.5)
    sp = msp.add_open_spline([(0, 0, 1), (1, 2, 2), (3, 2, 3), (4, 0, 4)], degree=3)
    msp.add_solid([(0, 0), (1, 0), (0, 1), (1, 1)])
    msp.add_text("Отметка 12.5", dxfattribs={"height": 2.0, "rotation": 30.0, "insert": (5, 6)})
    msp.add_mtext("first\\Psecond {\\H2.0;big}")
    blk = doc.blocks.new("SIGN", base_point=(1, 1))
    blk.add_line((1, 1), (3, 1))
    blk.add_circle((2, 2), 1.0)
    msp.add_blockref("SIGN", (100, 100), dxfattribs={"rotation": 90.0, "xscale": 2.0, "yscale": 2.0})
    hatch = msp.add_hatch(color=2)
    hatch.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
    h2 = msp.add_hatch(color=4)
    ep = h2.paths.add_edge_path()
    ep.add_line((0, 0), (10, 0))
    ep.add_arc((10, 5), 5, -90, 90, ccw=True)
    ep.add_line((10, 10), (0, 10))
    ep.add_arc((0, 5), 5, 90, 270, ccw=True)
    h3 = msp.add_hatch(color=6)
    ep3 = h3.paths.add_edge_path()
    ep3.add_ellipse((0, 0), (4, 0), 0.5, 0, 180, ccw=True)
    ep3.add_line((-4, 0), (4, 0))
    h4 = msp.add_hatch(color=1)
    ep4 = h4.paths.add_edge_path()
    ep4.add_spline(control_points=[(0, 0), (2, 4), (4, 4), (6, 0)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1], degree=3)
    ep4.add_line((6, 0), (0, 0))
    h5 = msp.add_hatch(color=3)
    ep5 = h5.paths.add_edge_path()
    ep5.add_arc((0, 0), 5, 0, 90, ccw=False)
    ep5.add_line((0, -5), (0, 0))
    ep5.add_line((0, 0), (5, 0))
    h6 = msp.add_hatch(color=5)
    ep6 = h6.paths.add_edge_path()
    ep6.add_ellipse((20, 0), (6, 0), 0.5, 0, 90, ccw=False)
    ep6.add_line((20, -3), (20, 0))
    ep6.add_line((20, 0), (26, 0))
    h7 = msp.add_hatch(color=1)
    h7.paths.add_polyline_path([(0, 0, 0.5), (10, 0, 0), (10, 5, 0)], is_closed=True)
    blk2 = doc.blocks.new("TAGGED")
    blk2.add_line((0, 0), (1, 0))
    blk2.add_attdef("NAME", (0, 1))
    ref = msp.add_blockref("TAGGED", (7, 7))
    ref.add_auto_attribs({"NAME": "П1"})
    # Paper space.
    ps = doc.layout("Layout1")
    ps.add_line((0, 0), (297, 210))
    ps.add_text("sheet", dxfattribs={"height": 5})
    return doc


def main():
    # Full drawings in the versions the reader meets most.
    write(survey_drawing("R2010"), "survey_r2010.dxf")
    write(survey_drawing("R2000"), "survey_r2000.dxf")
    write(survey_drawing("R2010"), "survey_r2010_binary.dxf", fmt="bin")

    # R12: no handles on table entries, no subclass markers.
    doc = ezdxf.new("R12", setup=False)
    doc.layers.add("Old", color=4)
    m12 = doc.modelspace()
    m12.add_line((0, 0, 1), (5, 5, 2), dxfattribs={"layer": "Old"})
    m12.add_polyline3d([(0, 0, 1), (1, 1, 2)])
    m12.add_text("R12", dxfattribs={"height": 1.0})
    write(doc, "r12.dxf")

    # Pre-R2007 file with a Cyrillic code page.
    doc = ezdxf.new("R2000", setup=False)
    doc.header["$DWGCODEPAGE"] = "ANSI_1251"
    doc.encoding = "cp1251"
    doc.layers.add("Рельеф", color=2)
    doc.modelspace().add_text("Угол дома", dxfattribs={"layer": "Рельеф", "height": 1.0})
    write(doc, "cp1251_r2000.dxf")

    # Flat drawing: nothing with a height.
    doc = ezdxf.new("R2010", setup=False)
    doc.modelspace().add_lwpolyline([(0, 0), (5, 0), (5, 5)])
    doc.modelspace().add_line((0, 0), (1, 1))
    write(doc, "flat_2d.dxf")

    # Linetype with a pattern, looked up by the line-sign code.
    doc = ezdxf.new("R2010", setup=False)
    doc.linetypes.add("DASHDOT_T", pattern=[2.0, 1.25, -0.5, 0.0, -0.25], description="Dash dot __ . __ .")
    doc.modelspace().add_line((0, 0), (10, 0), dxfattribs={"linetype": "DASHDOT_T"})
    write(doc, "linetype.dxf")

    # Nested blocks: one level is expanded, two are refused.
    doc = ezdxf.new("R2010", setup=False)
    inner = doc.blocks.new("INNER")
    inner.add_line((0, 0), (1, 0))
    mid = doc.blocks.new("MID")
    mid.add_blockref("INNER", (10, 0))
    mid.add_point((0, 0, 5))
    outer = doc.blocks.new("OUTER")
    outer.add_blockref("MID", (100, 0))
    msp = doc.modelspace()
    msp.add_blockref("MID", (1000, 2000), dxfattribs={"rotation": 90})
    msp.add_blockref("OUTER", (0, 0))
    write(doc, "nested_blocks.dxf")

    # An INSERT whose attributes flag (66 = 1) is followed directly by its SEQEND: ezdxf
    # writes the reference with one attribute, the ATTRIB record is then taken out, and
    # ezdxf reads the result strictly for the expected entities. A WIPEOUT follows, with
    # the CLASSES and OBJECTS entries ezdxf writes for it.
    doc = ezdxf.new("R2010", setup=False)
    blk = doc.blocks.new("TAGGED")
    blk.add_line((0, 0), (1, 0))
    blk.add_attdef("NAME", (0, 1))
    msp = doc.modelspace()
    msp.add_point((10.5, 20.5, 1.25))
    msp.add_blockref("TAGGED", (7, 7)).add_auto_attribs({"NAME": "П1"})
    msp.add_wipeout([(0, 0), (4, 0), (4, 3)])
    msp.add_point((11.5, 21.5, 2.5))
    path = write(doc, "insert_no_attrib.dxf")
    with open(path, "r", encoding="utf-8") as f:
        text = f.read()
    a = text.index("\n  0\nATTRIB\n")
    b = text.index("\n  0\n", a + 1)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text[:a] + text[b:])
    back = ezdxf.readfile(path)
    assert [e.dxftype() for e in back.modelspace()] == ["POINT", "INSERT", "WIPEOUT", "POINT"]
    assert len(back.modelspace()[1].attribs) == 0
    write_expectation(path)

    # Truncated: the R2010 survey file cut inside its ENTITIES section.
    src = os.path.join(OUT, "survey_r2010.dxf")
    with open(src, "rb") as f:
        data = f.read()
    start = data.find(b"ENTITIES")
    cut = data.find(b"\nHATCH", start)
    with open(os.path.join(OUT, "truncated.dxf"), "wb") as f:
        f.write(data[:cut + 1])

    # A file with a stray line inside an entity and a malformed number.
    lines = data.decode("utf-8").split("\n")
    i = lines.index("LINE", lines.index("ENTITIES"))
    lines.insert(i + 3, "stray text")
    j = lines.index("CIRCLE", i)
    k = lines.index(" 40", j)
    lines[k + 1] = "2.5.5"
    with open(os.path.join(OUT, "malformed.dxf"), "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
