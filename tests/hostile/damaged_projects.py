#!/usr/bin/python3
"""Damaged copies of a rich project, and what a Save after Open may lose of each.

  rich <out>: writes the rich project: 96 points, a boundary, 64 triangles, 33 contour
      levels, 25 grid nodes, 6 drawing elements, 3 style overrides, 2 forest areas, a
      structural line and signs.
  damage <row> <in> <out>: the file <in> with the one damage of <row>.
  compare <row> <original> <saved>: exit 0 when every list of <saved> is the list of
      <original> less what <row> may cost (compared with JSON types, list by list);
      otherwise prints the first difference.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_records import first_difference, typed  # noqa: E402

N0, E0 = 6172000.0, 7400000.0


def vertex(p):
    return {"name": p["name"], "north": p["north"], "east": p["east"], "height": p["height"]}


def rich():
    points = []
    for r in range(8):
        for c in range(12):
            points.append({"name": "P%d" % (r * 12 + c + 1), "north": N0 + 10.0 * r, "east": E0 + 10.0 * c,
                           "height": 100.0 + 0.37 * r + 0.21 * c, "annotation": ""})
    points[0]["annotation"] = "угол дома"
    points[20]["annotation"] = "колодец"
    points[1]["point_format"] = "circle"
    points[95]["situational"] = True
    at = lambda r, c: points[r * 12 + c]  # noqa: E731
    tin = []
    for r in range(4):
        for c in range(8):
            a, b, d, e = at(r, c), at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)
            tin.append({"point_a": vertex(a), "point_b": vertex(b), "point_c": vertex(e)})
            tin.append({"point_a": vertex(a), "point_b": vertex(e), "point_c": vertex(d)})
    boundary = [at(0, 0), at(0, 8), at(4, 8), at(4, 0)]
    levels = [{"elevation": 100.0 + 0.1 * k,
               "polylines": [[[E0 + k, N0 + 1.0], [E0 + k + 0.5, N0 + 20.0], [E0 + k + 1.0, N0 + 39.0]]],
               "thick": k % 10 == 0} for k in range(33)]
    grid = [{"east": E0 + 20.0 * c, "north": N0 + 20.0 * r} for r in range(5) for c in range(5)]
    style = {"color": "#000000", "line_width_mm": 0.25, "line_style": "solid"}
    elements = [
        {"element_type": "line", "data": {"p1": [E0 + 1.0, N0 + 1.0], "p2": [E0 + 30.0, N0 + 5.0], **style},
         "layer": "Draw", "draw": True},
        {"element_type": "line", "data": {"p1": [E0 + 2.0, N0 + 50.0], "p2": [E0 + 40.0, N0 + 55.0], **style},
         "layer": "Draw", "draw": True},
        {"element_type": "polyline",
         "data": {"points": [[E0 + 5.0, N0 + 5.0], [E0 + 15.0, N0 + 5.0], [E0 + 15.0, N0 + 15.0]], **style},
         "layer": "Draw", "draw": True},
        {"element_type": "circle", "data": {"center": [E0 + 60.0, N0 + 30.0], "radius": 4.5, **style},
         "layer": "Draw", "draw": True},
        {"element_type": "text", "data": {"position": [E0 + 70.0, N0 + 10.0], "text": "Склад", "rotation": 0.0},
         "layer": "Draw", "draw": True},
        {"element_type": "text", "data": {"position": [E0 + 80.0, N0 + 20.0], "text": "КНС", "rotation": 15.0},
         "layer": "Draw", "draw": True},
    ]
    overrides = [{"key": ["point", "P2"], "style": {"color": "#12ab34"}},
                 {"key": ["point", "P3"], "style": {"color": "#ff0000", "line_width_mm": 0.5}},
                 {"key": ["surface_contour", 0], "style": {"color": "#0000ff"}}]
    forest = [{"contour": [vertex(at(5, 0)), vertex(at(5, 3)), vertex(at(7, 3)), vertex(at(7, 0))]},
              {"contour": [vertex(at(5, 5)), vertex(at(5, 8)), vertex(at(7, 8))]}]
    sign = lambda i: {"symbol_id": "g%d" % i, "block_name": "GEO_%d" % i, "point_name": "P%d" % i,  # noqa: E731
                      "east": E0 + i, "north": N0 + i, "height": 100.0}
    structural = [{"base": [vertex(at(1, 1)), vertex(at(3, 5))], "generated": [vertex(at(2, 3))]}]
    graphics = {"points": points}
    for k in ("lines", "polylines", "polygons", "arcs", "circles", "fills", "texts"):
        graphics[k] = []
    graphics.update({
        "contours": [{"points": [vertex(p) for p in boundary]}],
        "tin_triangles": tin,
        "contour_lines": levels,
        "structural_lines": structural,
        "geodetic_symbols": [sign(1), sign(2), sign(3)],
        "grid_nodes": grid,
        "draw_elements": elements,
        "scene_object_style_overrides": overrides,
        "forest_areas": forest,
    })
    return {"project_info": {"name": "Участок", "folder": "", "survey_scale": "1000", "contour_height": "0.5",
                             "thick_contour_step": "5", "msk_name": "", "msk_prj": ""},
            "graphics": graphics, "view_settings": {}}


# Each row: the damage done to the document, and what a Save after Open may differ in
# from the original (a function of the original's graphics giving the expected ones).
def same(g):
    return g


def without(key, index):
    def expect(g):
        g[key] = g[key][:index] + g[key][index + 1:]
        return g
    return expect


def insert(key, index, value):
    def damage(doc):
        doc["graphics"][key].insert(index, value)
    return damage


def replace_member(key, index, member, value):
    def damage(doc):
        doc["graphics"][key][index][member] = value
    return damage


def replace_list(key, value):
    def damage(doc):
        doc["graphics"][key] = value
    return damage


def kept(key, value):
    """The unreadable list is written back as it was read."""
    def expect(g):
        g[key] = value
        return g
    return expect


def folder_empty(doc):
    doc["project_info"]["folder"] = ""


def element_coordinate(doc):
    doc["graphics"]["draw_elements"][1]["data"]["p2"] = [500000, "x"]


def keep_damaged_element(g):
    g["draw_elements"][1]["data"]["p2"] = [500000, "x"]
    return g


ROWS = {
    "folder_empty": (folder_empty, same),
    "point_not_object": (insert("points", 5, 7), same),
    "tin_not_object": (insert("tin_triangles", 3, "x"), same),
    "boundary_not_object": (insert("contours", 0, 5), same),
    "contour_level_not_object": (insert("contour_lines", 2, None), same),
    "structural_line_not_object": (insert("structural_lines", 0, 1), same),
    # The damaged point is put back from its TIN vertices (name, position, height).
    "point_north_text": (replace_member("points", 20, "north", "abc"), same),
    "elements_object": (replace_list("draw_elements", {"x": 1}), kept("draw_elements", {"x": 1})),
    "overrides_object": (replace_list("scene_object_style_overrides", {"x": 1}), kept("scene_object_style_overrides", {"x": 1})),
    "forest_object": (replace_list("forest_areas", {"x": 1}), kept("forest_areas", {"x": 1})),
    "sign_not_object": (insert("geodetic_symbols", 1, 5), same),
    "point_without_coordinates": (insert("points", 9, {"name": "zz"}), same),
    # Records that cannot be drawn: a sign without its block, an area of two vertices.
    "sign_without_block": (insert("geodetic_symbols", 2, {"symbol_id": "g9", "point_name": "P9",
                                                          "east": E0 + 9, "north": N0 + 9, "height": 100.0}), same),
    "area_of_two_vertices": (insert("forest_areas", 1, {"contour": [{"name": "P1", "north": N0, "east": E0,
                                                                     "height": 100.0},
                                                                    {"name": "P2", "north": N0, "east": E0 + 10.0,
                                                                     "height": 100.21}]}), same),
    "element_coordinate_text": (element_coordinate, keep_damaged_element),
    # In the TIN: put back from its vertices. The situational point is in no triangle.
    "point_out_of_range": (replace_member("points", 30, "east", 1e300), same),
    "situational_out_of_range": (replace_member("points", 95, "north", -1e300), without("points", 95)),
}


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def write(doc, path):
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, indent=4, ensure_ascii=False))


def compare(row, original, saved):
    expected = ROWS[row][1](load(original)["graphics"])
    got = load(saved)["graphics"]
    for key in sorted(set(expected) | set(got)):
        if key not in got or key not in expected:
            # Save leaves out empty lists that the original wrote, and the other way round.
            present = expected.get(key, got.get(key))
            if present in ([], {}):
                continue
            print("%s: only in the %s file" % (key, "saved" if key in got else "original"))
            return 1
        d = first_difference(typed(expected[key]), typed(got[key]), key)
        if d:
            print(d)
            return 1
    return 0


def main():
    cmd = sys.argv[1]
    if cmd == "rich":
        write(rich(), sys.argv[2])
        return 0
    if cmd == "damage":
        doc = load(sys.argv[3])
        # Each damaged copy is a project of its own, in the folder it is written to.
        doc["project_info"]["folder"] = os.path.dirname(os.path.abspath(sys.argv[4]))
        ROWS[sys.argv[2]][0](doc)
        write(doc, sys.argv[4])
        return 0
    if cmd == "compare":
        return compare(sys.argv[2], sys.argv[3], sys.argv[4])
    return 2


if __name__ == "__main__":
    sys.exit(main())
