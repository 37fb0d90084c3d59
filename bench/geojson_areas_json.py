"""The outside anchor of bench_geojson_areas: Python's json module on the GeoJSON file
the benchmark wrote. Loads it (untimed), then times json.dumps of the same document,
indented as the program writes it. Prints the seconds taken."""
import json
import sys
import time


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        doc = json.load(f)
    if not doc.get("features"):
        sys.exit(1)
    start = time.perf_counter()
    text = json.dumps(doc, indent=2, ensure_ascii=False)
    took = time.perf_counter() - start
    if not text:
        sys.exit(1)
    print("%.6f" % took)


if __name__ == "__main__":
    main()
