#!/usr/bin/python3
"""Builds the point-import fixtures in tests/fixtures/import/.

Run with Debian's interpreter: /usr/bin/python3 tests/make_import_fixtures.py
Text files are written in UTF-8 and Windows-1251, GeoJSON as plain JSON, and the DXF
drawings through ezdxf, so that the DXF import is checked against files written by an
independent program. Each DXF gets <name>.expected.json: the (x, y, z) vertices that
the import should take, computed here from ezdxf's own reading of the entities.
"""
import json
import os
import re
import sys

# ezdxf orders some objects by set iteration: a fixed hash seed keeps the files stable.
if os.environ.get("PYTHONHASHSEED") != "0":
    os.environ["PYTHONHASHSEED"] = "0"
    os.execv(sys.executable, [sys.executable] + sys.argv)

import ezdxf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures", "import")


def fixed_header(doc):
    # Stable files: no clock or random identifiers in the header.
    for var in ("$TDCREATE", "$TDUPDATE", "$TDUCREATE", "$TDUUPDATE"):
        if var in doc.header:
            doc.header[var] = 2460000.5
    for var in ("$FINGERPRINTGUID", "$VERSIONGUID"):
        if var in doc.header:
            doc.header[var] = "{00000000-0000-0000-0000-000000000000}"


def stabilise(path):
    # ezdxf stamps the save time and a fresh version id while saving: fix them afterwards.
    with open(path, "rb") as f:
        data = f.read()
    data = re.sub(rb"(\$TDU?UPDATE\r?\n\s*40\r?\n)[^\r\n]+", rb"\g<1>2460000.5", data)
    data = re.sub(rb"(\$VERSIONGUID\r?\n\s*2\r?\n)[^\r\n]+", rb"\g<1>{00000000-0000-0000-0000-000000000000}", data)
    data = re.sub(rb"@ \d{4}-\d\d-\d\dT[0-9:.+-]+", rb"@ 2000-01-01T00:00:00+00:00", data)
    with open(path, "wb") as f:
        f.write(data)


def write_bytes(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def text_fixtures():
    mixed = (
        "\n\n"
        "# survey of the yard\n"
        "\n"
        "12 5432.123 3122.456 154.20 ABCDEFGHIJKLMNOPQRSTUVWX\n"
        "13,5000,3000\n"
        "14 abc 1 2\n"
        "P1;100,5;200,5;10\n"
        "\n"
    )
    write_bytes("mixed.txt", mixed.encode("utf-8"))
    cyr = "Репер1\t100.5\t200.25\t10.0\tУгол дома\r\nТочка2 101 201 11 ёлка\r\n"
    write_bytes("cp1251.txt", cyr.encode("cp1251"))
    write_bytes("utf8_cyrillic.txt", cyr.encode("utf-8"))


def geojson_fixtures():
    def fc(features):
        return {"type": "FeatureCollection", "features": features}

    def feat(geometry, props=None):
        return {"type": "Feature", "properties": props or {}, "geometry": geometry}

    files = {
        "multipoint_noz.geojson": fc([feat({"type": "MultiPoint",
                                            "coordinates": [[500.0, 100.0], [501.5, 101.5], [502, 102]]})]),
        "linestring.geojson": fc([feat({"type": "LineString", "coordinates": [[0, 0, 1], [10, 10, 2]]})]),
        "toplevel_array.geojson": [feat({"type": "Point", "coordinates": [1, 2, 3]})],
        "no_features.geojson": {"type": "FeatureCollection"},
        "null_features.geojson": {"type": "FeatureCollection", "features": None},
        "mixed.geojson": fc([
            feat({"type": "Point", "coordinates": [7000.25, 3000.5, 150.75]}, {"name": "ignored"}),
            feat(None),
            feat({"type": "Polygon", "coordinates": [[[0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 0, 1]]]}),
            feat({"type": "Point", "coordinates": [7001, 3001, None]}),
            feat({"type": "Point", "coordinates": [7002]}),
            feat({"type": "Point", "coordinates": ["x", 1, 2]}),
            feat({"type": "MultiPoint", "coordinates": [[7003, 3003, 151], [7004, 3004]]}),
            {"type": "Feature"},
        ]),
        "bad_feature_partway.geojson": fc([
            feat({"type": "Point", "coordinates": [1, 2, 3]}),
            "not a feature",
        ]),
        "bad_multipoint.geojson": fc([
            feat({"type": "Point", "coordinates": [1, 2, 3]}),
            feat({"type": "MultiPoint", "coordinates": 5}),
        ]),
    }
    for name, content in files.items():
        write_bytes(name, json.dumps(content, indent=2).encode("utf-8"))
    write_bytes("invalid_json.geojson", b'{"type": "FeatureCollection", "features": [')


def taken_vertices(msp):
    """The vertices the import takes, from ezdxf's reading of each entity."""
    out = []
    for e in msp:
        t = e.dxftype()
        if t == "POINT":
            cands = [e.dxf.location]
        elif t == "LINE":
            cands = [e.dxf.start, e.dxf.end]
        elif t == "LWPOLYLINE":
            z = e.dxf.elevation if e.dxf.hasattr("elevation") else 0.0
            if z != 0.0:
                out += [(float(x), float(y), float(z)) for x, y in e.get_points("xy")]
            continue
        elif t == "POLYLINE":
            cands = [v.dxf.location for v in e.vertices]
        elif t == "3DFACE":
            corners = [e.dxf.get("vtx%d" % i) for i in range(4)]
            out += [(float(v[0]), float(v[1]), float(v[2])) for v in corners if v is not None]
            continue
        elif t == "MESH":
            out += [(float(v[0]), float(v[1]), float(v[2])) for v in e.vertices]
            continue
        elif t in ("CIRCLE", "ARC", "ELLIPSE"):
            cands = [e.dxf.center]
        elif t == "SPLINE":
            cands = list(e.control_points)
        else:
            cands = []
        for v in cands:
            if float(v[2]) != 0.0:
                out.append((float(v[0]), float(v[1]), float(v[2])))
    return out


def save_dxf(doc, name):
    fixed_header(doc)
    path = os.path.join(OUT, name)
    doc.saveas(path)
    stabilise(path)
    back = ezdxf.readfile(path)
    with open(path + ".expected.json", "w", encoding="utf-8") as f:
        json.dump([list(v) for v in taken_vertices(back.modelspace())], f)


def dxf_fixtures():
    # POINT at z 5 twice, once in paper space; a flat POINT is left out.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_point((100.0, 200.0, 5.0))
    msp.add_point((110.0, 210.0, 0.0))
    doc.layout("Layout1").add_point((300.0, 400.0, 5.0))
    save_dxf(doc, "points_z5.dxf")

    doc = ezdxf.new("R2000")
    doc.modelspace().add_3dface([(0, 0, 0), (10, 0, 0), (10, 10, 0)])
    save_dxf(doc, "face3d_z0.dxf")

    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (5, 0), (5, 5)], dxfattribs={"elevation": 0.0})
    msp.add_lwpolyline([(20, 30), (21, 31)], dxfattribs={"elevation": 12.0})
    save_dxf(doc, "lwpolyline_elevation.dxf")

    doc = ezdxf.new("R2000")
    doc.modelspace().add_lwpolyline([(0, 0), (5, 0), (5, 5)])
    save_dxf(doc, "lwpolyline_flat.dxf")

    # One of each remaining kind; the block's POINT stays unexpanded.
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_line((1, 2, 3), (4, 5, 0))
    msp.add_circle((7, 8, 9), radius=2)
    msp.add_arc((7, 8, 0), radius=2, start_angle=0, end_angle=90)
    msp.add_polyline3d([(10, 11, 12), (13, 14, 15)])
    msp.add_spline_control_frame([(0, 0, 1), (1, 1, 2), (2, 0, 3), (3, 1, 4)])
    mesh = msp.add_mesh()
    with mesh.edit_data() as data:
        data.vertices = [(0, 0, 0), (1, 0, 0.5), (1, 1, 0)]
        data.faces = [(0, 1, 2)]
    blk = doc.blocks.new("PT")
    blk.add_point((0, 0, 9))
    msp.add_blockref("PT", (50, 50, 50))
    msp.add_text("label", dxfattribs={"insert": (1, 1, 1)})
    save_dxf(doc, "kinds.dxf")

    # A valid drawing cut off half-way through its entities.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for i in range(20):
        msp.add_point((i, i, 1.0 + i))
    fixed_header(doc)
    full = os.path.join(OUT, "truncated_full.dxf")
    doc.saveas(full)
    stabilise(full)
    with open(full, "rb") as f:
        data = f.read()
    os.remove(full)
    start = data.index(b"ENTITIES")
    end = data.index(b"ENDSEC", start)
    cut = data.index(b"AcDbPoint", (start + end) // 2)
    write_bytes("truncated.dxf", data[:cut])


def main():
    os.makedirs(OUT, exist_ok=True)
    text_fixtures()
    geojson_fixtures()
    dxf_fixtures()


if __name__ == "__main__":
    main()
