"""Reads a GeoJSON file with Python's json and prints what the tests compare, as JSON:
every object gains "__keys__" (its member names in file order) and every feature
"__all_float__" (whether each coordinate number was written as a real, not a whole)."""
import json
import sys


def ordered(pairs):
    obj = dict(pairs)
    obj["__keys__"] = [k for k, _ in pairs]
    return obj


def all_float(c):
    if isinstance(c, list):
        return all(all_float(x) for x in c)
    return isinstance(c, float)


with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
doc = json.loads(text, object_pairs_hook=ordered)
for feat in doc.get("features", []):
    feat["__all_float__"] = all_float(feat["geometry"]["coordinates"])
doc["__indent2__"] = text.startswith('{\n  "type": "FeatureCollection"')
print(json.dumps(doc, ensure_ascii=False))
