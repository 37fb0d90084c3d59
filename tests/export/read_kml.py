"""Reads a KML file with Python's xml and prints its document as JSON: the name, the
style ids, and the folder tree with each placemark's name, style, geometry kind,
altitude mode, tessellate flag and (longitude, latitude) pairs."""
import json
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.opengis.net/kml/2.2}"


def text(el, tag):
    child = el.find(NS + tag)
    return None if child is None else (child.text or "")


def coords(el):
    raw = el.find(".//" + NS + "coordinates").text.split()
    return [[float(v) for v in c.split(",")] for c in raw], raw


def placemark(pm):
    for kind in ("Point", "LineString", "Polygon"):
        g = pm.find(NS + kind)
        if g is not None:
            pts, raw = coords(g)
            return {"name": text(pm, "name"), "style": text(pm, "styleUrl"), "kind": kind, "coords": pts,
                    "raw": raw, "altitudeMode": text(g, "altitudeMode"), "tessellate": text(g, "tessellate"),
                    "inner": g.find(".//" + NS + "innerBoundaryIs") is not None}
    return {"name": text(pm, "name"), "kind": None}


def folder(f):
    out = {"name": text(f, "name"), "placemarks": [], "folders": []}
    for child in f:
        if child.tag == NS + "Placemark":
            out["placemarks"].append(placemark(child))
        elif child.tag == NS + "Folder":
            out["folders"].append(folder(child))
    return out


root = ET.parse(sys.argv[1]).getroot()
doc = root.find(NS + "Document")
styles = {}
for s in doc.findall(NS + "Style"):
    styles[s.get("id")] = ET.tostring(s, encoding="unicode")
print(json.dumps({"root": root.tag, "name": text(doc, "name"), "styles": styles,
                  "folders": [folder(f) for f in doc.findall(NS + "Folder")]}, ensure_ascii=False))
