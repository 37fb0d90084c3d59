#!/usr/bin/python3
"""Independent readers for the standalone writers' files: prints one JSON object.
  read_outputs.py geojson FILE  -> {"ascii": bool, "data": <parsed>}
  read_outputs.py x3d FILE      -> {"root", "version", "profile", "solid", "coordIndex", "point", "doctype"}
"""
import json
import sys
import xml.etree.ElementTree as ET


def geojson(path):
    raw = open(path, "rb").read()
    return {"ascii": all(b < 128 for b in raw), "data": json.loads(raw.decode("ascii"))}


def x3d(path):
    text = open(path, encoding="utf-8").read()
    root = ET.fromstring(text)
    ifs = root.find("Scene/Shape/IndexedFaceSet")
    coord = ifs.find("Coordinate")
    return {"root": root.tag, "version": root.get("version"), "profile": root.get("profile"),
            "solid": ifs.get("solid"), "coordIndex": ifs.get("coordIndex"), "point": coord.get("point"),
            "doctype": "ISO//Web3D//DTD X3D 3.3//EN" in text.splitlines()[1]}


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    print(json.dumps({"geojson": geojson, "x3d": x3d}[kind](path), ensure_ascii=True))
