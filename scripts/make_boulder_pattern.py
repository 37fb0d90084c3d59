"""Writes resources/условные_знаки/валун.json, the boulder figure of the boulder areas: one
closed outline of 38 points (the last repeats the first) in paper millimetres under
"polyline" -> "geometry" -> "coordinates". Run with Debian's /usr/bin/python3."""
import json
import os

BOULDER = [(0.012, 1.1946), (0.0573, 1.3476), (0.1221, 1.468), (0.2277, 1.5684), (0.3111, 1.6233),
           (0.3636, 1.642), (0.4103, 1.6457), (0.4764, 1.6041), (0.5072, 1.5023), (0.5196, 1.3575),
           (0.5304, 1.2309), (0.5502, 1.0535), (0.5857, 0.9081), (0.6418, 0.7607), (0.6993, 0.6592),
           (0.7877, 0.5583), (0.8608, 0.5143), (0.9389, 0.4947), (1.0774, 0.5103), (1.2226, 0.5368),
           (1.3393, 0.5435), (1.4447, 0.5136), (1.5076, 0.4551), (1.5368, 0.3909), (1.5507, 0.2839),
           (1.5437, 0.219), (1.5081, 0.1707), (1.4058, 0.127), (1.2548, 0.0625), (0.9976, 0.0022),
           (0.781, 0.0), (0.6008, 0.0455), (0.3929, 0.1616), (0.1985, 0.4282), (0.0769, 0.6826),
           (0.0049, 0.9714), (0.0, 1.0758), (0.012, 1.1946)]


def main():
    assert len(BOULDER) == 38 and BOULDER[0] == BOULDER[-1]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "условные_знаки", "валун.json")
    doc = {"polyline": {"geometry": {"type": "LineString", "coordinates": [list(p) for p in BOULDER]}}}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
