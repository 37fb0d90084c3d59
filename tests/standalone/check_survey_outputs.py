#!/usr/bin/python3
"""Reads the data manager's outputs of a survey back with readers of their own and
prints one JSON object: for each file its counts, the largest distance of a written
coordinate from the survey's (the input TXT read by numpy) and how many faces or rings
wind clockwise seen from above.
  check_survey_outputs.py SURVEY.txt STL OBJ VTK X3D GEOJSON DXF
numpy reads STL, OBJ and VTK, ElementTree X3D, ogrinfo (GDAL) GeoJSON, ezdxf DXF."""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np


def survey(path):
    return np.loadtxt(path, usecols=(0, 1, 2), dtype=np.float64)


def signed_areas(tri):
    """Twice the plan area of each triangle (k, 3, 3), relative to its first corner."""
    a, b, c = tri[:, 0, :2], tri[:, 1, :2], tri[:, 2, :2]
    u, v = b - a, c - a
    return u[:, 0] * v[:, 1] - u[:, 1] * v[:, 0]


def faces_report(verts, faces, rows):
    tri = verts[faces]
    s = signed_areas(tri)
    return {"vertices": int(len(verts)), "faces": int(len(faces)), "max_err": float(np.max(np.abs(verts - rows))),
            "cw": int(np.sum(s < 0)), "flat": int(np.sum(s == 0))}


def read_obj(path, rows):
    v, f = [], []
    for line in open(path):
        p = line.split()
        if p and p[0] == "v":
            v.append([float(x) for x in p[1:4]])
        elif p and p[0] == "f":
            f.append([int(x) - 1 for x in p[1:4]])
    verts, faces = np.array(v), np.array(f)
    return faces_report(verts, faces, rows), verts, faces


def read_stl(path, obj_verts, obj_faces):
    normals, corners = [], []
    for line in open(path):
        p = line.split()
        if p[:2] == ["facet", "normal"]:
            normals.append([float(x) for x in p[2:5]])
        elif p and p[0] == "vertex":
            corners.append([float(x) for x in p[1:4]])
    n = np.array(normals)
    tri = np.array(corners).reshape(-1, 3, 3)
    a, b, c = tri[:, 0], tri[:, 1], tri[:, 2]
    cross = np.cross(b - a, c - a)
    length = np.linalg.norm(cross, axis=1)
    unit = cross / np.where(length > 0, length, 1.0)[:, None]
    s = signed_areas(tri)
    return {"facets": int(len(tri)), "cw": int(np.sum(s < 0)), "normal_down": int(np.sum(n[:, 2] < 0)),
            "normal_err": float(np.max(np.abs(unit - n))),
            "max_err": float(np.max(np.abs(tri - obj_verts[obj_faces])))}


def read_vtk(path, rows):
    lines = open(path).read().split("\n")
    head = lines[4].split()
    count = int(head[1])
    verts = np.array([[float(x) for x in l.split()] for l in lines[5:5 + count]])
    poly = lines[5 + count].split()
    m = int(poly[1])
    faces = np.array([[int(x) for x in l.split()[1:]] for l in lines[6 + count:6 + count + m]])
    r = faces_report(verts, faces, rows)
    r["type"] = head[2]
    return r


def read_x3d(path, rows):
    root = ET.parse(path).getroot()
    ifs = root.find("Scene/Shape/IndexedFaceSet")
    idx = np.array([int(x) for x in ifs.get("coordIndex").split()]).reshape(-1, 4)
    assert np.all(idx[:, 3] == -1)
    verts = np.array([float(x) for x in ifs.find("Coordinate").get("point").split()]).reshape(-1, 3)
    return faces_report(verts, idx[:, :3], rows)


def numbers(text):
    return np.array([[float(x) for x in c.split()] for c in text.split(",")])


def read_geojson(path, rows):
    out = subprocess.run(["ogrinfo", "-ro", "-al", "-q", path], capture_output=True, text=True, check=True).stdout
    kinds, points, cw, rings = {}, [], 0, 0
    for m in re.finditer(r"^\s+(POINT|LINESTRING|POLYGON) Z \((.*)\)$", out, re.M):
        kind, body = m.group(1), m.group(2)
        kinds[kind] = kinds.get(kind, 0) + 1
        if kind == "POINT":
            points.append([float(x) for x in body.split()])
        elif kind == "POLYGON":
            ring = numbers(body.strip("()"))
            d = ring[:, :2] - ring[0, :2]
            area = np.sum(d[:-1, 0] * d[1:, 1] - d[1:, 0] * d[:-1, 1])
            rings += 1
            cw += int(area < 0)
    sql = "SELECT SUM(CASE WHEN ST_IsValid(geometry) THEN 0 ELSE 1 END) AS invalid FROM %s" % \
        re.sub(r"\.[^.]*$", "", path.split("/")[-1])
    valid = subprocess.run(["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", sql, path], capture_output=True,
                           text=True, check=True).stdout
    invalid = int(re.search(r"invalid \(Integer\) = (\d+)", valid).group(1))
    p = np.array(points)
    return {"kinds": kinds, "invalid": invalid, "cw_rings": cw, "rings": rings,
            "point_max_err": float(np.max(np.abs(p - rows)))}


def read_dxf(path, rows):
    import ezdxf
    doc = ezdxf.readfile(path)
    kinds, points = {}, []
    for e in doc.modelspace():
        kinds[e.dxftype()] = kinds.get(e.dxftype(), 0) + 1
        if e.dxftype() == "POINT":
            points.append(list(e.dxf.location))
    p = np.array(points)
    return {"kinds": kinds, "point_max_err": float(np.max(np.abs(p - rows)))}


def main():
    rows = survey(sys.argv[1])
    stl, obj, vtk, x3d, geojson, dxf = sys.argv[2:8]
    obj_report, verts, faces = read_obj(obj, rows)
    result = {"rows": int(len(rows)), "obj": obj_report, "stl": read_stl(stl, verts, faces),
              "vtk": read_vtk(vtk, rows), "x3d": read_x3d(x3d, rows), "geojson": read_geojson(geojson, rows),
              "dxf": read_dxf(dxf, rows)}
    print(json.dumps(result))


if __name__ == "__main__":
    main()
