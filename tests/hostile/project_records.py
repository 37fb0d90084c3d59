#!/usr/bin/python3
"""Project files for the Open -> Save test, read and written with Python's own json.

  enrich <in> <out>: adds style overrides of every key form the writer saves, and
      gives the sign records keys the program does not know and integer values.
  same <a> <b>: exit 0 when both documents are the same apart from the dates of
      project_info: the same keys in the same order, and integers and reals apart.
"""
import json
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)  # objects keep their key order


STYLES = [
    [["color", "#12ab34"], ["line_width_mm", 0.35], ["line_style", "dashed"], ["dash_lengths", [5, 1.5]]],
    [["font_family", "Liberation Sans"], ["font_size", 12], ["bold", True], ["italic", False],
     ["underline", True], ["rotation", 15.5]],
    [["color", "#000000"], ["line_width_mm", 1]],
]

# Keys of every kind the reader accepts, each naming a record of the saved model (kind
# tags it does not know, and positions past their lists, are dropped on Open).
KEYS = [
    ["point", "1"], ["point_label", "1"], ["point_label", "2", "height"], ["contour", 0, 0],
    ["surface_contour", 0], ["struct_line", 0], ["forest", 0, "fill"], ["forest", 0, "tree", 3],
    ["talus", 0, "circle", 0], ["cliff_symbol", 0, "stroke", 1], ["slope_fort_symbol", 0, "circle"],
    ["geodetic", 0, "block"], ["trees", 0, "block"], ["lines_fences", 0],
]


RELIEF_LISTS = ("cliff_symbols", "rock_symbols", "slope_symbols", "slope_fortified_symbols")


def enrich(src, dst):
    doc = load(src)
    graphics = doc["graphics"]
    for key, records in graphics.items():
        if not key.endswith("_symbols") or key in RELIEF_LISTS:
            continue
        for rec in records:
            for k in ("east", "north"):
                if k in rec and float(rec[k]).is_integer():
                    rec[k] = int(rec[k])
            rec["layer_hint"] = "Сети"
            rec["meta"] = {"n": 1, "r": 1.0, "flags": [True, None, 2]}
    overrides = [{"key": key, "style": dict(STYLES[i % len(STYLES)])} for i, key in enumerate(KEYS)]
    # Where the program's Save puts them: right after the drawing elements.
    items = list(graphics.items())
    at = [k for k, _ in items].index("draw_elements") + 1
    doc["graphics"] = dict(items[:at] + [("scene_object_style_overrides", overrides)] + items[at:])
    with open(dst, "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, indent=4, ensure_ascii=False))


def typed(v):
    """Values with their JSON types made explicit, objects as ordered key lists."""
    if isinstance(v, bool) or v is None:
        return (type(v).__name__, v)
    if isinstance(v, int):
        return ("int", v)
    if isinstance(v, float):
        return ("real", repr(v))
    if isinstance(v, str):
        return ("text", v)
    if isinstance(v, dict):
        return ("object", [(k, typed(x)) for k, x in v.items()])
    return ("array", [typed(x) for x in v])


def load_typed(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    info = doc.get("project_info", {})
    for key in ("created_date", "modified_date"):
        info.pop(key, None)
    return typed(doc)


def first_difference(a, b, where="$"):
    if a[0] != b[0]:
        return "%s: %s against %s" % (where, a[0], b[0])
    if a[0] == "object":
        ka, kb = [k for k, _ in a[1]], [k for k, _ in b[1]]
        if ka != kb:
            return "%s: keys %s against %s" % (where, ka, kb)
        for (k, x), (_, y) in zip(a[1], b[1]):
            d = first_difference(x, y, where + "." + k)
            if d:
                return d
        return None
    if a[0] == "array":
        if len(a[1]) != len(b[1]):
            return "%s: %d items against %d" % (where, len(a[1]), len(b[1]))
        for i, (x, y) in enumerate(zip(a[1], b[1])):
            d = first_difference(x, y, "%s[%d]" % (where, i))
            if d:
                return d
        return None
    return None if a == b else "%s: %r against %r" % (where, a[1], b[1])


def main():
    if sys.argv[1] == "enrich":
        enrich(sys.argv[2], sys.argv[3])
        return 0
    d = first_difference(load_typed(sys.argv[2]), load_typed(sys.argv[3]))
    if d:
        print(d)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
