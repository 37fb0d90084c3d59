#pragma once
// What File > Save DXF writes of the window's project, copied: the model lists, the
// language, the contour smoothing, the current point format and the sign flags.
#include "export/dxf_export.h"

class MainWindow;

DxfExportSnapshot dxf_export_snapshot(MainWindow& mw);
