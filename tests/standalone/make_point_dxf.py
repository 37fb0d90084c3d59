#!/usr/bin/python3
"""Writes the DXF fixture of the point reader tests with ezdxf:
a TEXT before every POINT, two POINTs, a TEXT 0.5 from the first and one exactly 1.0
from the second, then a LINE (ignored by the reader)."""
import sys

import ezdxf

doc = ezdxf.new("R2010")
msp = doc.modelspace()
msp.add_text("early", dxfattribs={"insert": (500000.0, 6200000.0, 10.0)})
msp.add_point((500000.0, 6200000.0, 10.0))
msp.add_point((500010.0, 6200000.0, 12.5))
msp.add_text("Репер 1", dxfattribs={"insert": (500000.3, 6200000.4, 10.0)})
msp.add_text("far", dxfattribs={"insert": (500010.0, 6200001.0, 12.5)})
msp.add_line((0, 0), (1, 1))
doc.saveas(sys.argv[1])
for e in msp.query("POINT"):
    print(e.dxf.handle)
