#!/usr/bin/python3
"""Writes a program folder for the Symbols menu benchmark: the shipped list file and block
library grown to N blocks, the extra blocks listed among the structures, so that the
menus show about 250 icons. Usage: symbols_menu_fixture.py ROOT OUT_FOLDER N EXTRA_LISTED"""
import pathlib
import shutil
import sys

import ezdxf


def main():
    root, out, n, listed = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    src = root / "resources" / "условные_знаки"
    dst = out / "условные_знаки"
    dst.mkdir(parents=True, exist_ok=True)
    for name in ("валун.json", "камыш.json"):
        shutil.copy(src / name, dst / name)
    shutil.copytree(src / "icon", dst / "icon", dirs_exist_ok=True)
    doc = ezdxf.readfile(src / "Vallorin_lib.dxf")
    have = len(doc.blocks)
    extra = []
    for i in range(max(0, n - have)):
        name = f"{900 + i}_Знак_сооружения_{i}"
        b = doc.blocks.new(name)
        b.add_circle((0, 0), 1.0)
        b.add_line((-1, 0), (1, 0))
        h = b.add_hatch()
        h.paths.add_polyline_path([(-0.3, -0.3), (0.3, -0.3), (0.3, 0.3), (-0.3, 0.3)], is_closed=True)
        extra.append(name)
    doc.saveas(dst / "Vallorin_lib.dxf")
    text = (src / "toposign_lib_block_names.md").read_text(encoding="utf-8")
    head, sep, tail = text.partition("## Группа 4")
    listed_names = "\n".join(extra[:listed])
    (dst / "toposign_lib_block_names.md").write_text(head.rstrip("\n") + "\n" + listed_names + "\n\n" + sep + tail,
                                                    encoding="utf-8")


if __name__ == "__main__":
    main()
