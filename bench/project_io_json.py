"""The outside anchor of bench_project_io: Python's json module on the project file the
benchmark wrote. "load PATH" times json.load of the file; "dump PATH" loads it (untimed)
and times json.dump of it, indented as the program writes, to a file beside it.
Prints the seconds taken."""
import json
import os
import sys
import time


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "load":
        start = time.perf_counter()
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        took = time.perf_counter() - start
    else:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        out = path + ".python.json"
        start = time.perf_counter()
        with open(out, "w", encoding="utf-8") as f:
            json.dump(doc, f, indent=4, ensure_ascii=False)
        took = time.perf_counter() - start
        os.remove(out)
    if "graphics" not in doc:
        sys.exit(1)
    print("%.6f" % took)


if __name__ == "__main__":
    main()
