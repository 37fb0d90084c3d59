#!/usr/bin/python3
"""Independent check of a DXF file with ezdxf: prints one JSON object with what the
recovering loader repaired, what the audit reports and the model-space entities."""
import json
import sys

import ezdxf
from ezdxf import recover


def vec(v):
    return [float(v[0]), float(v[1]), float(v[2]) if len(v) > 2 else 0.0]


def describe(e):
    t = e.dxftype()
    d = {"type": t, "layer": e.dxf.layer, "color": e.dxf.get("color", 256),
         "lineweight": e.dxf.get("lineweight", -1), "linetype": e.dxf.get("linetype", "BYLAYER"),
         "ltscale": e.dxf.get("ltscale", 1.0), "handle": e.dxf.handle, "owner": e.dxf.owner}
    if e.dxf.hasattr("true_color"):
        d["true_color"] = e.dxf.true_color
    if t == "LINE":
        d["vertices"] = [vec(e.dxf.start), vec(e.dxf.end)]
    elif t == "POINT":
        d["vertices"] = [vec(e.dxf.location)]
    elif t == "LWPOLYLINE":
        d["vertices"] = [list(v) for v in e.get_points("xyseb")]
        d["flags"] = e.dxf.flags
        d["elevation"] = e.dxf.get("elevation", 0.0)
        d["const_width"] = e.dxf.get("const_width", None)
    elif t == "POLYLINE":
        d["vertices"] = [vec(v.dxf.location) for v in e.vertices]
        d["flags"] = e.dxf.flags
    elif t in ("3DFACE", "SOLID"):
        d["vertices"] = [vec(e.dxf.get(f"vtx{i}")) for i in range(4)]
    elif t in ("CIRCLE", "ARC"):
        d["center"] = vec(e.dxf.center)
        d["radius"] = e.dxf.radius
        if t == "ARC":
            d["angles"] = [e.dxf.start_angle, e.dxf.end_angle]
    elif t == "TEXT":
        d["text"] = e.dxf.text
        d["insert"] = vec(e.dxf.insert)
        d["height"] = e.dxf.height
        d["rotation"] = e.dxf.get("rotation", 0.0)
        d["style"] = e.dxf.get("style", "Standard")
        d["oblique"] = e.dxf.get("oblique", 0.0)
        d["halign"] = e.dxf.get("halign", 0)
        d["valign"] = e.dxf.get("valign", 0)
        if e.dxf.hasattr("align_point"):
            d["align_point"] = vec(e.dxf.align_point)
    elif t == "HATCH":
        d["solid_fill"] = e.dxf.solid_fill
        d["hatch_style"] = e.dxf.hatch_style
        d["paths"] = [[list(v)[:2] for v in p.vertices] for p in e.paths]
    elif t == "WIPEOUT":
        d["insert"] = vec(e.dxf.insert)
        d["u"] = vec(e.dxf.u_pixel)
        d["v"] = vec(e.dxf.v_pixel)
        d["clip"] = [list(v)[:2] for v in e.boundary_path_wcs()]
    elif t == "INSERT":
        d["name"] = e.dxf.name
        d["insert"] = vec(e.dxf.insert)
        d["rotation"] = e.dxf.get("rotation", 0.0)
        d["scale"] = [e.dxf.get("xscale", 1.0), e.dxf.get("yscale", 1.0), e.dxf.get("zscale", 1.0)]
    return d


def main(path):
    out = {}
    try:
        strict = ezdxf.readfile(path)
        out["strict_ok"] = True
    except Exception as ex:  # noqa: BLE001
        out["strict_ok"] = False
        out["strict_error"] = str(ex)
    doc, rec = recover.readfile(path)
    out["recover_errors"] = [str(e.message) for e in rec.errors]
    out["recover_fixes"] = [str(e.message) for e in rec.fixes]
    audit = doc.audit()
    out["audit_errors"] = [str(e.message) for e in audit.errors]
    out["audit_fixes"] = [str(e.message) for e in audit.fixes]
    out["version"] = doc.dxfversion
    out["encoding"] = doc.encoding
    out["entities"] = [describe(e) for e in doc.modelspace()]
    out["layers"] = {l.dxf.name: {"color": l.dxf.color, "lineweight": l.dxf.get("lineweight", -3),
                                  "linetype": l.dxf.linetype, "true_color": l.dxf.get("true_color", None)}
                     for l in doc.layers}
    out["styles"] = {s.dxf.name: {"font": s.dxf.font, "oblique": s.dxf.get("oblique", 0.0)} for s in doc.styles}
    out["linetypes"] = {lt.dxf.name: {"description": lt.dxf.description,
                                      "pattern": [t.value for t in lt.pattern_tags.tags if t.code == 49]}
                        for lt in doc.linetypes}
    out["blocks"] = {b.name: [describe(e) for e in b] for b in doc.blocks if not b.name.startswith("*")}
    hs = doc.header.get("$HANDSEED", "0")
    out["handseed"] = hs
    out["max_handle"] = max(int(h, 16) for h in doc.entitydb.keys())
    out["header"] = {k: str(doc.header.get(k)) for k in ("$ENDCAPS", "$JOINSTYLE", "$LWDISPLAY", "$INSUNITS")
                     if k in doc.header}
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
