#pragma once
// What File > Save DXF writes of the workbench's project, copied: the model lists, the
// language, the contour smoothing, the current point format and the sign flags.
#include "export/dxf_export.h"

class Workbench;

DxfExportSnapshot dxf_export_snapshot(Workbench& bench);
